// Every lag of the feature sequence at once: how much each loop length makes the piece resemble
// itself, summed over the whole piece, so that the exact search need look only at the few lags
// where a repeat can be.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class TLoopFeatures;

// Totals[L] = Σ_p Similarity(p, p + L) for L = 0 … MaxLag (MaxLag clamped to the hops there are):
// the whole diagonal at lag L, for every lag in one pass of transforms (n log n in the hops).
// Computed in 32-bit floats: good for telling strong lags from weak ones, not for their exact sums.
// Any thread; allocates about 40 bytes per hop.
std::vector<double> LagTotals(const TLoopFeatures& Features, int64_t MaxLag);

// The lags in [MinLag, MaxLag] whose totals peak (highest within Apart lags either side), highest
// first, at most Count of them. A repeat of some length shows as such a peak at its lag; noise
// elsewhere averages out over the piece.
std::vector<int64_t> PeakLags(const std::vector<double>& Totals, int64_t MinLag, int64_t MaxLag, int64_t Apart,
                              size_t Count);
