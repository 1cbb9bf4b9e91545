// Writes the saver's sound files: a calm night-ambient music loop and short mono night
// sounds, all synthesized here from fixed seeds and encoded with libvorbisenc, so every run
// writes the same files.
//
//   make_sounds <output directory>
//
// music.ogg is rendered into a circular buffer: every note, tail and filter wraps around
// the loop's end, so the last sample flows into the first and the loop has no seam.
#include "tools/sounds/ogg_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const double kPi = 3.14159265358979323846;

// A small fixed-seed generator, so the files do not depend on the C library's rand.
struct Noise {
    uint32_t state;
    explicit Noise(uint32_t seed) : state(seed ? seed : 1) {}
    uint32_t next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    double uniform() { return (next() >> 8) * (1.0 / 16777216.0); }   // 0 .. 1
    double white() { return uniform() * 2.0 - 1.0; }                   // -1 .. 1
};

// Two-pole resonant band-pass (biquad, constant peak gain).
struct BandPass {
    double b0 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    void set(double rate, double centre, double q)
    {
        double w = 2.0 * kPi * centre / rate;
        double alpha = std::sin(w) / (2.0 * q);
        double a0 = 1.0 + alpha;
        b0 = alpha / a0;
        b2 = -alpha / a0;
        a1 = -2.0 * std::cos(w) / a0;
        a2 = (1.0 - alpha) / a0;
    }
    double run(double x)
    {
        double y = b0 * x + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

struct OnePole {
    double a = 0, y = 0;
    void setLowPass(double rate, double cutoff) { a = std::exp(-2.0 * kPi * cutoff / rate); }
    double run(double x) { return y = (1.0 - a) * x + a * y; }
};


// Attack-hold-release envelope with raised-cosine edges; t and the times in seconds.
double envelope(double t, double attack, double length, double release)
{
    if (t < 0.0 || t > length)
        return 0.0;
    if (t < attack)
        return 0.5 - 0.5 * std::cos(kPi * t / attack);
    if (t > length - release)
        return 0.5 - 0.5 * std::cos(kPi * (length - t) / release);
    return 1.0;
}

void normalize(Audio& audio, double peak)
{
    float highest = 0.0f;
    for (float s : audio.samples)
        highest = std::max(highest, std::fabs(s));
    if (highest <= 0.0f)
        return;
    float scale = static_cast<float>(peak / highest);
    for (float& s : audio.samples)
        s *= scale;
}

// Short fades at both ends keep every effect free of clicks.
void fadeEdges(Audio& audio, double seconds)
{
    size_t n = audio.frames();
    size_t fade = std::min(n / 2, static_cast<size_t>(seconds * audio.rate));
    for (size_t i = 0; i < fade; ++i) {
        float g = static_cast<float>(0.5 - 0.5 * std::cos(kPi * i / fade));
        for (int c = 0; c < audio.channels; ++c) {
            audio.samples[i * audio.channels + c] *= g;
            audio.samples[(n - 1 - i) * audio.channels + c] *= g;
        }
    }
}

// --- The music ------------------------------------------------------------------------

// One soft pad voice: a few detuned sine partials, placed in the stereo field.
void addPadNote(std::vector<float>& left, std::vector<float>& right, int rate, double start,
                double length, double frequency, double gain, double pan, Noise& noise)
{
    size_t n = left.size();
    const double partials[4][2] = {{1.0, 1.0}, {2.0, 0.28}, {3.0, 0.10}, {0.5, 0.18}};
    double phases[4][2];
    for (auto& p : phases) {
        p[0] = noise.uniform() * 2.0 * kPi;
        p[1] = noise.uniform() * 2.0 * kPi;
    }
    double detune = 0.0015;   // slow beating between the two copies of each partial
    double leftGain = gain * std::cos(pan * kPi / 2.0);
    double rightGain = gain * std::sin(pan * kPi / 2.0);
    size_t count = static_cast<size_t>(length * rate);
    size_t first = static_cast<size_t>(start * rate);
    for (size_t i = 0; i < count; ++i) {
        double t = static_cast<double>(i) / rate;
        double e = envelope(t, length * 0.4, length, length * 0.45);
        double v = 0.0;
        for (int k = 0; k < 4; ++k) {
            double f = frequency * partials[k][0];
            v += partials[k][1] * (std::sin(2.0 * kPi * f * (1.0 + detune) * t + phases[k][0]) +
                                   std::sin(2.0 * kPi * f * (1.0 - detune) * t + phases[k][1]));
        }
        size_t at = (first + i) % n;   // tails wrap into the loop's start
        left[at] += static_cast<float>(v * e * leftGain);
        right[at] += static_cast<float>(v * e * rightGain);
    }
}

// A soft bell-like pluck: decaying partials with a gentle attack.
void addChime(std::vector<float>& left, std::vector<float>& right, int rate, double start,
              double frequency, double gain, double pan)
{
    size_t n = left.size();
    double length = 5.0;
    const double ratios[3][2] = {{1.0, 1.0}, {2.76, 0.25}, {5.4, 0.06}};
    size_t count = static_cast<size_t>(length * rate);
    size_t first = static_cast<size_t>(start * rate);
    double leftGain = gain * std::cos(pan * kPi / 2.0);
    double rightGain = gain * std::sin(pan * kPi / 2.0);
    for (size_t i = 0; i < count; ++i) {
        double t = static_cast<double>(i) / rate;
        double attack = std::min(1.0, t / 0.02);
        double v = 0.0;
        for (const auto& r : ratios)
            v += r[1] * std::exp(-t * (0.9 + r[0] * 0.5)) * std::sin(2.0 * kPi * frequency * r[0] * t);
        v *= attack * envelope(t, 0.0001, length, 1.0);
        size_t at = (first + i) % n;
        left[at] += static_cast<float>(v * leftGain);
        right[at] += static_cast<float>(v * rightGain);
    }
}

// Soft wind: low-passed noise whose loudness swells slowly. The filters run twice round
// the loop so that their state at the end matches the state at the start.
void addWind(std::vector<float>& channel, int rate, uint32_t seed, double gain, double loop)
{
    size_t n = channel.size();
    Noise noise(seed);
    std::vector<float> white(n);
    for (float& w : white)
        w = static_cast<float>(noise.white());
    BandPass band;
    band.set(rate, 420.0, 0.7);
    OnePole soft;
    soft.setLowPass(rate, 900.0);
    double phase = noise.uniform() * 2.0 * kPi;
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < n; ++i) {
            double v = soft.run(band.run(white[i]));
            if (pass == 1) {
                double t = static_cast<double>(i) / rate;
                // Whole numbers of swells per loop keep the loudness periodic too.
                double swell = 0.55 + 0.45 * std::sin(2.0 * kPi * 3.0 * t / loop + phase) *
                                          std::sin(2.0 * kPi * 2.0 * t / loop + 0.7 * phase);
                channel[i] += static_cast<float>(v * swell * gain);
            }
        }
    }
}

Audio makeMusic()
{
    Audio audio;
    audio.rate = 22050;
    audio.channels = 2;
    const double loop = 64.0;
    size_t n = static_cast<size_t>(loop * audio.rate);
    std::vector<float> left(n, 0.0f), right(n, 0.0f);
    Noise noise(0x4E1647u);

    // Four slow chords, sixteen seconds each, in A minor: Am9, Fmaj7, Cmaj7, Em7.
    const double chords[4][4] = {
        {110.00, 164.81, 246.94, 261.63},
        {87.31, 130.81, 220.00, 329.63},
        {130.81, 196.00, 246.94, 329.63},
        {82.41, 123.47, 196.00, 293.66},
    };
    for (int c = 0; c < 4; ++c) {
        for (int v = 0; v < 4; ++v) {
            double pan = 0.2 + 0.6 * (v / 3.0);
            addPadNote(left, right, audio.rate, c * 16.0 - 3.0 + loop, 22.0, chords[c][v],
                       v == 0 ? 0.09 : 0.06, pan, noise);
        }
    }

    // Sparse chimes from the A minor pentatonic, at fixed-seed times.
    const double scale[6] = {440.00, 523.25, 587.33, 659.26, 783.99, 880.00};
    for (int i = 0; i < 18; ++i) {
        double start = i * (loop / 18.0) + noise.uniform() * 1.5;
        double f = scale[noise.next() % 6];
        addChime(left, right, audio.rate, start, f, 0.05 + 0.03 * noise.uniform(),
                 0.15 + 0.7 * noise.uniform());
    }

    addWind(left, audio.rate, 0x57A11u, 0.3, loop);
    addWind(right, audio.rate, 0x57A12u, 0.3, loop);

    audio.samples.resize(n * 2);
    for (size_t i = 0; i < n; ++i) {
        audio.samples[2 * i] = left[i];
        audio.samples[2 * i + 1] = right[i];
    }
    normalize(audio, 0.5);
    return audio;
}

// --- The night sounds -----------------------------------------------------------------

// fx0: a tawny-owl-like call: a hoot, a pause, then a longer wavering hoot.
Audio makeOwl()
{
    Audio audio;
    audio.rate = 22050;
    double length = 3.2;
    audio.samples.assign(static_cast<size_t>(length * audio.rate), 0.0f);
    Noise noise(0x0771u);
    struct Hoot { double start, duration, pitch, fall; };
    const Hoot hoots[3] = {{0.15, 0.45, 420.0, 30.0}, {1.05, 0.18, 400.0, 10.0},
                           {1.45, 1.3, 430.0, 70.0}};
    OnePole breath;
    breath.setLowPass(audio.rate, 1200.0);
    for (const Hoot& h : hoots) {
        double phase = 0.0;
        size_t first = static_cast<size_t>(h.start * audio.rate);
        size_t count = static_cast<size_t>(h.duration * audio.rate);
        for (size_t i = 0; i < count && first + i < audio.samples.size(); ++i) {
            double t = static_cast<double>(i) / audio.rate;
            double u = t / h.duration;
            double f = h.pitch + 25.0 * std::sin(kPi * std::min(1.0, u * 3.0)) - h.fall * u +
                       6.0 * std::sin(2.0 * kPi * 11.0 * t) * u;   // the waver at the end
            phase += 2.0 * kPi * f / audio.rate;
            double tone = std::sin(phase) + 0.12 * std::sin(2.0 * phase) + 0.04 * std::sin(3.0 * phase);
            double e = envelope(t, std::min(0.08, h.duration * 0.3), h.duration, h.duration * 0.4);
            double air = breath.run(noise.white()) * 0.25;
            audio.samples[first + i] += static_cast<float>((tone + air) * e);
        }
    }
    normalize(audio, 0.7);
    fadeEdges(audio, 0.01);
    return audio;
}

// fx1: crickets: chirps of three to four pulses of a 4.4 kHz tone, two insects slightly
// apart in pitch and rhythm.
Audio makeCrickets()
{
    Audio audio;
    audio.rate = 22050;
    double length = 3.5;
    audio.samples.assign(static_cast<size_t>(length * audio.rate), 0.0f);
    Noise noise(0xC41Cu);
    const double carriers[2] = {4400.0, 4750.0};
    const double periods[2] = {0.42, 0.55};
    const double gains[2] = {1.0, 0.6};
    for (int insect = 0; insect < 2; ++insect) {
        for (double chirp = 0.05 + insect * 0.17; chirp < length - 0.3; chirp += periods[insect]) {
            int pulses = 3 + static_cast<int>(noise.next() % 2);
            for (int p = 0; p < pulses; ++p) {
                double start = chirp + p * 0.032 + noise.uniform() * 0.002;
                size_t first = static_cast<size_t>(start * audio.rate);
                size_t count = static_cast<size_t>(0.02 * audio.rate);
                for (size_t i = 0; i < count && first + i < audio.samples.size(); ++i) {
                    double t = static_cast<double>(i) / audio.rate;
                    double e = std::sin(kPi * t / 0.02);
                    double v = std::sin(2.0 * kPi * carriers[insect] * (start + t)) * e * e;
                    audio.samples[first + i] += static_cast<float>(v * gains[insect]);
                }
            }
        }
    }
    normalize(audio, 0.5);
    fadeEdges(audio, 0.05);
    return audio;
}

// fx2: a gust through leaves: band-passed noise that swells and fades, with the fast
// flutter of many leaves on top.
Audio makeGust()
{
    Audio audio;
    audio.rate = 22050;
    double length = 4.0;
    size_t n = static_cast<size_t>(length * audio.rate);
    audio.samples.assign(n, 0.0f);
    Noise noise(0x6057u);
    BandPass roar, rustle;
    roar.set(audio.rate, 500.0, 0.6);
    rustle.set(audio.rate, 3200.0, 0.9);
    OnePole flutter;
    flutter.setLowPass(audio.rate, 35.0);
    for (size_t i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / audio.rate;
        double swell = std::pow(std::sin(kPi * t / length), 2.0) *
                       (0.8 + 0.2 * std::sin(2.0 * kPi * 0.9 * t));
        double leaves = std::fabs(flutter.run(noise.white())) * 6.0;
        double v = 0.6 * roar.run(noise.white()) + rustle.run(noise.white()) * leaves;
        audio.samples[i] = static_cast<float>(v * swell);
    }
    normalize(audio, 0.6);
    fadeEdges(audio, 0.05);
    return audio;
}

// fx3: a twig snapping: a sharp crack of broadband noise and ringing wood, then a smaller
// splinter a moment later.
Audio makeTwig()
{
    Audio audio;
    audio.rate = 22050;
    double length = 0.5;
    size_t n = static_cast<size_t>(length * audio.rate);
    audio.samples.assign(n, 0.0f);
    Noise noise(0x7419u);
    struct Crack { double start, gain, decay; };
    const Crack cracks[3] = {{0.05, 1.0, 90.0}, {0.085, 0.45, 120.0}, {0.23, 0.3, 140.0}};
    const double modes[3] = {1750.0, 2900.0, 4300.0};
    for (const Crack& c : cracks) {
        BandPass body;
        body.set(audio.rate, 2200.0, 1.2);
        size_t first = static_cast<size_t>(c.start * audio.rate);
        for (size_t i = first; i < n; ++i) {
            double t = static_cast<double>(i - first) / audio.rate;
            double burst = noise.white() * std::exp(-t * c.decay);
            double ring = 0.0;
            for (double f : modes)
                ring += std::sin(2.0 * kPi * f * t) * std::exp(-t * (c.decay * 0.6 + f * 0.01));
            audio.samples[i] += static_cast<float>(c.gain * (0.6 * burst + body.run(burst) + 0.35 * ring));
        }
    }
    normalize(audio, 0.8);
    fadeEdges(audio, 0.005);
    return audio;
}

// fx4: a frog croaking: a low buzzing voice of fast glottal pulses through a throat
// resonance, twice.
Audio makeFrog()
{
    Audio audio;
    audio.rate = 22050;
    double length = 1.8;
    size_t n = static_cast<size_t>(length * audio.rate);
    audio.samples.assign(n, 0.0f);
    Noise noise(0xF406u);
    const double croaks[2][2] = {{0.1, 0.42}, {0.85, 0.55}};
    for (const auto& croak : croaks) {
        BandPass throat, upper;
        throat.set(audio.rate, 650.0, 3.0);
        upper.set(audio.rate, 1500.0, 4.0);
        double phase = 0.0, pulsePhase = 0.0;
        size_t first = static_cast<size_t>(croak[0] * audio.rate);
        size_t count = static_cast<size_t>(croak[1] * audio.rate);
        for (size_t i = 0; i < count && first + i < n; ++i) {
            double t = static_cast<double>(i) / audio.rate;
            double u = t / croak[1];
            double f = 190.0 - 35.0 * u;                 // the voice falls through the croak
            phase += 2.0 * kPi * f / audio.rate;
            pulsePhase += 2.0 * kPi * 28.0 / audio.rate; // the rasp: 28 pulses a second
            double glottal = std::pow(0.5 + 0.5 * std::sin(phase), 6.0) - 0.2;
            double rasp = std::pow(0.5 + 0.5 * std::sin(pulsePhase), 2.0);
            double source = glottal * rasp + 0.05 * noise.white();
            double v = throat.run(source) * 1.0 + upper.run(source) * 0.5 + glottal * rasp * 0.15;
            double e = envelope(t, 0.03, croak[1], 0.12);
            audio.samples[first + i] += static_cast<float>(v * e);
        }
    }
    normalize(audio, 0.7);
    fadeEdges(audio, 0.01);
    return audio;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sounds <output directory>\n");
        return 2;
    }
    std::string dir = argv[1];
    struct Item { const char* name; Audio (*make)(); float quality; };
    const Item items[] = {
        {"music.ogg", makeMusic, 0.3f},  {"fx0.ogg", makeOwl, 0.4f},
        {"fx1.ogg", makeCrickets, 0.4f}, {"fx2.ogg", makeGust, 0.4f},
        {"fx3.ogg", makeTwig, 0.4f},     {"fx4.ogg", makeFrog, 0.4f},
    };
    int serial = 0x4C554E;
    for (const Item& item : items) {
        if (!writeOgg(dir + "/" + item.name, item.make(), item.quality, serial++))
            return 1;
    }
    return 0;
}
