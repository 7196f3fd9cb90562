// Feeds arbitrary bytes to the XML-RPC reply decoder and reads everything it offers.
#include "core/service/XMLRPCDecoder.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const XMLRPCDecoder decoder(body);
    qsizetype total = XMLRPCDecoder::description(decoder.object()).size();
    if (decoder.isFault())
        total += decoder.faultString().size() + (decoder.faultCode() != 0 ? 1 : 0);
    return total < 0 ? 1 : 0;
}
