// Writes a small folder of headerless PCM (22050 Hz, 16-bit, stereo) to try the tool on.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <string>

namespace {

constexpr int kSampleRate = 22050;
constexpr double kPi = 3.14159265358979323846;

// Left and right get the same tones; samples are little-endian whatever the host.
bool write_tone(const std::string& path, std::initializer_list<double> frequencies, double seconds) {
  std::ofstream out(path, std::ios::binary);
  const auto frames = static_cast<int>(seconds * kSampleRate);
  for (int frame = 0; frame < frames; ++frame) {
    double mix = 0;
    for (const double frequency : frequencies) mix += std::sin(2 * kPi * frequency * frame / kSampleRate);
    // Dividing by the number of tones keeps samples within 8000 of zero, so the cast cannot
    // overflow; the list must not be empty.
    const auto sample = static_cast<std::int16_t>(8000 * mix / static_cast<double>(frequencies.size()));
    // Unsigned, so the shift yields the plain high byte: -2 becomes 0xFFFE, written as FE then FF.
    const auto bits = static_cast<std::uint16_t>(sample);
    const char bytes[] = {static_cast<char>(bits & 0xFF), static_cast<char>(bits >> 8)};
    for (int channel = 0; channel < 2; ++channel) out.write(bytes, sizeof bytes);
  }
  // A failed open or write stays recorded in the stream, so one check covers them all; flushing
  // first brings out errors from buffered bytes.
  return static_cast<bool>(out.flush());
}

}  // namespace

int main(int argument_count, char** arguments) {
  if (argument_count != 2) {
    (void)std::fprintf(stderr, "usage: make_example_pcm FOLDER\n");
    return 2;
  }
  const std::string folder = arguments[1];
  // Stops at the first failure, leaving earlier files behind; the folder must exist, since opening
  // a stream creates none.
  const bool written = write_tone(folder + "/a440.zdk", {440.0}, 1.0) &&
                       write_tone(folder + "/chord.ZDK", {440.0, 554.37, 659.25}, 0.5) &&
                       static_cast<bool>(std::ofstream(folder + "/notes.txt") << "not a recording\n");
  if (!written) {
    (void)std::fprintf(stderr, "make_example_pcm: cannot write into %s\n", folder.c_str());
    return 1;
  }
  return 0;
}
