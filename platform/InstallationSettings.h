#pragma once

#include <QString>

// Settings of the installation: build-time defaults that the settings file may override.
// Hosts may carry a port ("127.0.0.1:8443").
namespace InstallationSettings {

inline constexpr const char* kXmlRpcHostKey = "serviceXmlRpcHost";
inline constexpr const char* kJsonApiHostKey = "serviceJsonApiHost";
inline constexpr const char* kSipDomainKey = "serviceSipDomain";
inline constexpr const char* kCaCertificateKey = "serviceCaCertificate";
inline constexpr const char* kHelpSiteKey = "helpSite";
inline constexpr const char* kExchangeDeadlineKey = "serviceExchangeDeadline";

[[nodiscard]] QString xmlRpcHost();
[[nodiscard]] QString jsonApiHost();
[[nodiscard]] QString sipDomain();
[[nodiscard]] QString helpSite();
// Path of an extra CA certificate (PEM) trusted besides the system's, for a private or test
// service; empty when none is configured. TLS verification stays on either way.
[[nodiscard]] QString caCertificatePath();
// Seconds one exchange with the service may take at most, whatever arrives meanwhile: 300
// unless the settings file says otherwise, kept within 5 to 1800.
[[nodiscard]] int exchangeDeadlineSeconds();

} // namespace InstallationSettings
