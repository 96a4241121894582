/*
 * Builds a two-tone chime as a complete WAV file in memory and sends it to the platform as base64
 * text. The header and the samples go through the same little-endian helpers, and the alert is
 * requested unless the platform answers with a boolean true.
 */
#include "core/ui/sound.h"

#include "core/platform.h"

#include <cmath>
#include <cstdint>

namespace zelvori {

namespace {

void put32(QByteArray& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void put16(QByteArray& b, uint16_t v) {
    b.append(static_cast<char>(v & 0xFF));
    b.append(static_cast<char>((v >> 8) & 0xFF));
}

}  // namespace

QByteArray notifyWav() {
    constexpr int rate = 22050;
    const int count = static_cast<int>(std::round(rate * 0.35));  // 7717.4999… gives 7717
    const uint32_t dataSize = static_cast<uint32_t>(count) * 2;
    QByteArray b;
    b.reserve(44 + static_cast<int>(dataSize));
    b.append("RIFF", 4);
    // Counts everything after this field: 36 + 15434 = 15470.
    put32(b, 36 + dataSize);
    b.append("WAVE", 4);
    b.append("fmt ", 4);
    put32(b, 16);
    put16(b, 1);
    put16(b, 1);
    put32(b, rate);
    // Bytes per second: one channel of two-byte samples.
    put32(b, rate * 2);
    put16(b, 2);
    put16(b, 16);
    b.append("data", 4);
    put32(b, dataSize);
    for (int i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / rate;
        double f = 880.0, e = 1.0;
        if (t >= 0.12) {
            f = 660.0;
            // Fades from 1 at 0.12 s to about exp(-4.14) = 0.016 at the end, so the chime does not
            // stop abruptly.
            e = std::exp(-(t - 0.12) * 18.0);
        }
        // The second tone starts at its own phase: the sine takes absolute time.
        const double s = std::sin(f * 2.0 * M_PI * t) * 0.18 * e * 32767.0;
        put16(b, static_cast<uint16_t>(static_cast<int16_t>(std::round(s))));
    }
    return b;
}

QCoro::Task<> playNotifySound() {
    engine::Value args = engine::Value::object();
    args["data"] = notifyWav().toBase64().toStdString();
    const PlatformResult played = co_await callPlatform(engine::kAudioChannel, "playWav", args);
    // The type is tested before get<bool>(), so any other kind of answer leads to the alert.
    if (played.ok() && played.value.is_boolean() && played.value.get<bool>()) co_return;
    co_await callPlatform(engine::kAudioChannel, "alert");
}

}  // namespace zelvori
