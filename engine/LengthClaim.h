// A length a file's header claims, told beside the length that decodes: the words every format's
// warning uses, and the units the window words its own in.
#pragma once

#include <cstdint>
#include <string>

// Which units tell Claimed and Frames (at Rate) apart. Seconds to a tenth as a rule; the claim in
// hours from an hour on; the claim in samples below a tenth of a second, which seconds would show
// as 0.0; both in samples where their seconds read the same to a tenth, so that a warning never
// says "claims 0.3 seconds … but holds 0.3".
enum class TClaimUnits { Seconds, ClaimInHours, ClaimInSamples, Samples };
TClaimUnits ClaimUnits(int64_t Claimed, int64_t Frames, int64_t Rate);

// "the file claims 5.0 hours of audio but holds 1.2 seconds; the length is what decodes", in the
// units ClaimUnits gives.
std::string DescribeLengthClaim(int64_t Claimed, int64_t Frames, int64_t Rate);
