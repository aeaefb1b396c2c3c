// The classroom protocol's parser on any payload and topic: whatever it accepts, it can
// write again and read back the same.
#include "network/net/ClassProtocol.h"
#include <cstddef>
#include <cstdint>

using namespace ClassProtocol;

// Each decoder that accepts the payload must also accept its own re-encoding and give back an
// equal value; an accepted program must in addition encode to something non-empty.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray payload(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto program = DecodeProgram(payload)) {
        const QByteArray again = EncodeProgram(*program);
        if (again.isEmpty() || DecodeProgram(again) != program)
            __builtin_trap();
    }
    if (const auto status = DecodeServerStatus(payload)) {
        const auto again = DecodeServerStatus(EncodeServerStatus(status->code, status->text));
        if (!again || again->code != status->code || again->text != status->text)
            __builtin_trap();
    }
    if (const auto code = DecodeNetworkStatus(payload)) {
        // Only a bool goes back into the encoder, so this holds only if every code the decoder
        // accepts is either NetworkOpen or the one code that false encodes to.
        if (DecodeNetworkStatus(EncodeNetworkStatus(*code == NetworkOpen)) != code)
            __builtin_trap();
    }
    if (const auto presence = DecodePresence(payload)) {
        if (DecodePresence(EncodePresence(*presence)) != presence)
            __builtin_trap();
    }
    const QString topic = QString::fromUtf8(payload);
    // The payload also serves as a topic: for each class number from 0 up to MaxClassNumber
    // inclusive, a non-empty client id made from it must lead back to exactly that topic.
    for (int n = 0; n <= MaxClassNumber; ++n) {
        const QString id = ClientIdOf(n, Channel::Inbox, topic);
        if (!id.isEmpty() && PupilTopic(n, Channel::Inbox, id) != topic)
            __builtin_trap();
    }
    return 0;
}
