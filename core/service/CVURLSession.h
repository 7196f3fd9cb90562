#pragma once

class QNetworkAccessManager;
class QNetworkRequest;

// The process's one URL session.
namespace CVURLSession {

// The shared QNetworkAccessManager; it lives on the main thread and must be used there only.
// Made on first use; shut down (its pooled connections closed, then deleted) while the
// application object is being destroyed.
QNetworkAccessManager* shared();

// Trusts the installation's extra CA certificate (if one is configured) in addition to the
// system's. Peer verification is never switched off. May be called from any thread.
void applyTlsSettings(QNetworkRequest& request);

} // namespace CVURLSession
