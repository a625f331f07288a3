// Sliding cross-correlation of two real signals through one complex transform.
#pragma once

#include <span>
#include <vector>

// C[l] = Σ_k Y[k]·X[k + l] for l = 0 … X.size() − Y.size(): where Y matches X best, shifted by l.
// Empty when Y is empty or longer than X. Both signals share one transform (X as its real part, Y
// as its imaginary part), kept per thread and per size between calls up to 32768 samples: building
// its tables takes longer than running it. Computed in 32-bit floats: good for finding where signals match, not for
// measuring small differences between them. Throws std::invalid_argument when X and Y together
// exceed TFFT::MaxSize samples. Any thread.
std::vector<double> SlidingCorrelation(std::span<const double> X, std::span<const double> Y);
