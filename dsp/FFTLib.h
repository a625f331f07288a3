// TFFT: in-place radix-2 complex FFT over float arrays, with the window and clamp the equalizer uses.
#pragma once

#include <cstdint>
#include <vector>

// One instance serves one thread at a time; it has no lock. Tables are built once per size, so
// FFT and IFFT allocate nothing and call no trigonometric function.
//
// Values are 32-bit floats. Where a step combines several operations (a sum of products, a
// sine), it is evaluated in double and rounded to float once, when stored.
class TFFT {
public:
  // Largest accepted size. Past it the sine-table recurrence drifts beyond float accuracy, and
  // near the int32 limit the arrays alone would take gigabytes.
  static constexpr int32_t MaxSize = int32_t{1} << 20;

  // Throws std::invalid_argument unless N is a power of two in 4 ... MaxSize.
  explicit TFFT(int32_t N);

  // Resizes Re and Im to N entries (existing entries kept, new ones 0) and rebuilds every table.
  // Throws std::invalid_argument for a size the constructor would reject; the object is then
  // left unchanged.
  void SetSize(int32_t N);

  // Forward: X[m] = (1/N) * sum x[n] * e^(+2*pi*i*m*n/N), in place on Re and Im.
  void FFT();
  // Inverse: x[n] = sum X[m] * e^(-2*pi*i*m*n/N), no scaling. FFT then IFFT gives the input back.
  void IFFT();

  // Re[i] and Im[i] times Window[i].
  void ApplyWindow();
  // Re[i] and Im[i] times InvWindow[i]; undoes ApplyWindow up to rounding.
  void RemoveWindow();
  // Clamps Re and Im to -32767 ... 32767; NaN becomes -32767.
  void ClipSamples();

  std::vector<float> SinTable;   // 3N/4 entries: sin(2*pi*k/N); cos(2*pi*h/N) is entry h + N/4
  std::vector<int32_t> BitRev;   // N entries: i with its log2(N) bits reversed
  std::vector<float> Window;     // N entries: raised cosine, 0.5 at the ends, 1 at N/2
  std::vector<float> InvWindow;  // N entries: 1 / Window, from the stored float values
  int32_t Size = 0;              // N
  std::vector<float> Re;         // real parts, input and output of every operation
  std::vector<float> Im;         // imaginary parts, input and output of every operation

private:
  void Transform(bool Forward);

  // Per stage k = 4 ... N/2, at offset 2 * (k - 4): cos then sin of its k twiddles, the SinTable
  // values in double, so each stage loads them side by side and ready for the products.
  std::vector<double> StageTwiddles;
};
