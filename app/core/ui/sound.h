#pragma once
// The two-tone chime for a new kennel message, generated as a WAV in memory.

#include <QByteArray>
#include <qcoro/qcorotask.h>

namespace zelvori {

// 16-bit mono PCM at 22050 Hz, 7717 samples: 15478 bytes.
QByteArray notifyWav();
// Plays the chime through the host's audio channel, the system alert sound
// when that fails; never fails towards the caller.
QCoro::Task<> playNotifySound();

}  // namespace zelvori
