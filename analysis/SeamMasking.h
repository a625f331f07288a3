// How audible an added error is under the music that masks it: its level against the masking
// threshold in critical bands over short windows (the noise-to-mask idea of perceptual models).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

// The analysis window, in frames at Rate: 23.2 ms at every rate (1024 frames at 44100 Hz).
int64_t MaskingWindowFrames(int Rate);

// Masker and Error: the same number of frames, Channels interleaved, at Rate. Error is what was
// added to the music; Masker is the music a listener expected to hear there. Over Hann windows of
// MaskingWindowFrames(Rate), half overlapping, starting at frame 0: per window, the power of each
// critical band (1 Bark wide, from 50 Hz to 16 kHz or half the rate) of Error against the masking
// threshold (the Masker's band powers spread over neighbouring bands, less a masking offset, and
// never below the threshold of hearing, a full-scale sine taken as 96 dB SPL). In a band where the
// Masker is noise-like (flat across the band) the change of the band's level counts rather than the
// waveform's error, of which only half counts there: noise replaced by other noise of the same level
// is not heard. dB within ±120; −120 for fewer frames than one window. Floor, where given (one
// ratio per band, as BandRatios of another call at the same Rate gives them): what each band's
// ratio already is without the error in question; only what stands above it counts. Pure
// computation; any thread.
struct TNoiseToMask {
  double TotalDb = -120;     // the ratios' mean over the bands and the windows
  double WorstBandDb = -120;  // the largest band's mean over the windows
  std::vector<double> BandRatios;  // each band's mean ratio over the windows (not in dB)
};
TNoiseToMask NoiseToMask(std::span<const float> Masker, std::span<const float> Error, int Channels, int Rate,
                         std::span<const double> Floor = {});
