// Writes the credits music: a FastTracker 2 extended module (XM, format 0x0104) whose
// samples are synthesized here and whose notes are written out below.
//
//   kv_xmgen <output.xm>
//
// The output depends on nothing but this file, so the build can make it afresh and the
// tune can be changed by editing the song at the end of this file.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr double Pi = 3.14159265358979323846;

// ---- Notes ----

constexpr int KeyOff = 97;

// "C-4", "F#5", "A-2": XM numbers notes from 1 (C-0) to 96 (B-7).
int note(const char* name)
{
    static const char* const names[] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                        "F#", "G-", "G#", "A-", "A#", "B-"};
    for (int semitone = 0; semitone < 12; ++semitone) {
        // "F#5" matches entry 6, so the result is 5 * 12 + 6 + 1 = 67; "C-0" gives 1 and "B-7"
        // gives 96. The third character is taken as the octave digit.
        if (std::strncmp(name, names[semitone], 2) == 0)
            return (name[2] - '0') * 12 + semitone + 1;
    }
    // A name whose first two characters match no entry ends the program with exit code 2. Because
    // module() builds every note before main opens the output, this happens before any file is
    // touched.
    std::fprintf(stderr, "kv_xmgen: bad note %s\n", name);
    std::exit(2);
}

// One slot of a pattern, a row on one channel. A zero field means absent, and writePattern packs
// only the nonzero fields.
struct Cell
{
    // 0 is no note, 1..96 a pitch from note() and KeyOff (97) a release. The instrument field is 0
    // for none, otherwise an InstrumentNumber, which counts from 1.
    uint8_t note = 0;
    uint8_t instrument = 0;
    uint8_t volume = 0; // volume column: 0x10 + level (0..64), 0 = none
    uint8_t effect = 0;
    uint8_t param = 0;

    bool empty() const { return !note && !instrument && !volume && !effect && !param; }
};

// A grid of 64 rows by `channels` columns, stored row by row in one vector. Every cell starts
// empty and is filled only through play and release.
struct Pattern
{
    static constexpr int Rows = 64;
    explicit Pattern(int channels) : cells(size_t(Rows * channels)), width(channels) {}

    // Row-major: with 8 channels, row 2 channel 3 is cell 2 * 8 + 3 = 19. Callers keep row below
    // 64 and channel below width.
    Cell& at(int row, int channel) { return cells[size_t(row * width + channel)]; }
    // Overwrites the note, instrument and volume of the cell and leaves effect and param alone. A
    // later call for the same row and channel replaces an earlier one.
    void play(int row, int channel, int noteNumber, int instrument, int level)
    {
        Cell& cell = at(row, channel);
        cell.note = uint8_t(noteNumber);
        cell.instrument = uint8_t(instrument);
        // Level 44 becomes the volume-column byte 0x10 + 44 = 0x3C.
        cell.volume = uint8_t(0x10 + level);
    }
    // Sets only the note, so the cell keeps whatever instrument and volume it already had.
    void release(int row, int channel) { at(row, channel).note = KeyOff; }

    std::vector<Cell> cells;
    int width;
};

// ---- Samples ----

struct Envelope
{
    // writeEnvelope writes exactly 12 slots: points past the twelfth are dropped and missing ones
    // are written as (0, 0).
    std::vector<std::pair<int, int>> points; // (tick, level 0..64)
    // writeInstrument sets the sustain flag only when this index is 0 or more.
    int sustain = -1;                        // point index, -1 for none
};

struct Instrument
{
    std::string name;
    std::vector<int16_t> pcm;
    bool looped = false; // the whole sample loops
    int volume = 64;
    // Written as one byte through & 0xFF, so a negative value would be stored in two's complement.
    int finetune = 0;
    int relativeNote = 0;
    int panning = 128;
    Envelope envelope;
    int fadeout = 0;
    int vibratoDepth = 0, vibratoRate = 0, vibratoSweep = 0;
};

// One cycle of 128 samples built from harmonics; looped, it sounds at the written pitch:
// 128 samples at 8363 * 2^(24/12) Hz repeat 261.3 times a second at C-4.
constexpr int CycleLength = 128;
// Two octaves up is a factor of 4: C-4 plays at 8363 * 4 = 33452 frames a second, and 33452 / 128
// = 261.3.
constexpr int CycleRelativeNote = 24;
constexpr int CycleFinetune = 2; // the last 0.02 semitone up to 261.6 Hz
// One-shot drums are rendered at the rate they play at C-4 with the same relative note.
constexpr double DrumRate = 8363.0 * 4;

// Sums sine harmonics over one 128-frame cycle, entry h giving the amplitude of harmonic h + 1. It
// then scales so the largest magnitude becomes gain * 32767, which is about ±26214 for gain 0.8.
// At least one harmonic must be nonzero, since the peak divides the wave.
std::vector<int16_t> cycle(const std::vector<double>& harmonics, double gain)
{
    std::vector<double> wave(CycleLength);
    double peak = 0;
    for (int i = 0; i < CycleLength; ++i) {
        double value = 0;
        for (size_t h = 0; h < harmonics.size(); ++h)
            value += harmonics[h] * std::sin(2 * Pi * double(h + 1) * i / CycleLength);
        wave[size_t(i)] = value;
        peak = std::max(peak, std::fabs(value));
    }
    std::vector<int16_t> pcm(CycleLength);
    for (int i = 0; i < CycleLength; ++i)
        pcm[size_t(i)] = int16_t(std::lround(wave[size_t(i)] / peak * gain * 32767));
    return pcm;
}

// A fixed generator, so every build writes the same noise.
struct Noise
{
    // A fixed seed makes every build write the same noise. hat() replaces the seed to get a
    // different stream.
    uint32_t state = 0x2545F491u;
    double next()
    {
        // Unsigned arithmetic wraps modulo 2^32, which is the modulus of this linear congruential
        // step.
        state = state * 1664525u + 1013904223u;
        // The top 24 bits give 0..16777215. Dividing by 2^23 and subtracting 1 maps them onto [-1,
        // 1); for example, 8388608 gives 0.
        return double(state >> 8) / double(1u << 23) - 1.0;
    }
};

// Clamps before scaling, so parts that sum past full scale saturate at ±32767 instead of wrapping
// in the int16_t conversion.
int16_t clip(double value)
{
    return int16_t(std::lround(std::max(-1.0, std::min(1.0, value)) * 32767));
}

// A 0.30 s sine whose pitch falls toward 48 Hz while its level decays, plus a click at the start.
// size_t(33452 * 0.30) gives 10035 frames.
std::vector<int16_t> kick()
{
    std::vector<int16_t> pcm(size_t(DrumRate * 0.30));
    double phase = 0;
    for (size_t i = 0; i < pcm.size(); ++i) {
        const double t = double(i) / DrumRate;
        // At t = 0 this is 48 + 110 = 158 Hz; at t = 0.1 s it is 48 + 110 * e^-2.8, about 54.7 Hz.
        const double frequency = 48 + 110 * std::exp(-t * 28);
        // The phase is accumulated frame by frame because the frequency keeps changing; sin(2 * Pi
        // * frequency * t) would jump as the frequency falls.
        phase += 2 * Pi * frequency / DrumRate;
        const double click = t < 0.004 ? (1 - t / 0.004) * 0.35 : 0;
        pcm[i] = clip((std::sin(phase) * std::exp(-t * 9) + click) * 0.95);
    }
    return pcm;
}

// Low-passed noise decaying as e^-16t, over a 185 Hz tone that decays faster, as e^-30t. 0.22 s is
// 7359 frames.
std::vector<int16_t> snare()
{
    Noise noise;
    std::vector<int16_t> pcm(size_t(DrumRate * 0.22));
    double low = 0;
    for (size_t i = 0; i < pcm.size(); ++i) {
        const double t = double(i) / DrumRate;
        const double white = noise.next();
        low += (white - low) * 0.45; // takes the harshest hiss off
        const double tone = std::sin(2 * Pi * 185 * t) * std::exp(-t * 30);
        pcm[i] = clip((low * std::exp(-t * 16) * 0.9 + tone * 0.55) * 0.9);
    }
    return pcm;
}

// First differences of the noise keep mostly its high frequencies, decaying fast as e^-55t. 0.07 s
// is 2341 frames.
std::vector<int16_t> hat()
{
    Noise noise;
    noise.state = 0x9E3779B9u;
    std::vector<int16_t> pcm(size_t(DrumRate * 0.07));
    double previous = 0;
    for (size_t i = 0; i < pcm.size(); ++i) {
        const double t = double(i) / DrumRate;
        const double white = noise.next();
        const double high = white - previous; // only the top of the spectrum
        previous = white;
        pcm[i] = clip(high * 0.5 * std::exp(-t * 55));
    }
    return pcm;
}

// The order here is the order in which the file stores the instruments, and it must match
// InstrumentNumber: the first entry is instrument 1 (Lead), the seventh is instrument 7 (Hat).
std::vector<Instrument> instruments()
{
    std::vector<Instrument> list;

    Instrument lead;
    lead.name = "lead (soft saw)";
    // Harmonic n at about 1/n, the series of a sawtooth, cut off after nine.
    lead.pcm = cycle({1, 0.5, 0.33, 0.25, 0.2, 0.14, 0.1, 0.07, 0.05}, 0.8);
    lead.looped = true;
    lead.relativeNote = CycleRelativeNote;
    lead.finetune = CycleFinetune;
    // There is no sustain point, so the level reaches 0 by tick 220 even while the note is held:
    // 220 ticks of 20 ms is 4.4 s.
    lead.envelope = {{{0, 64}, {6, 54}, {30, 42}, {90, 26}, {220, 0}}, -1};
    lead.vibratoDepth = 3;
    lead.vibratoRate = 10;
    lead.vibratoSweep = 40;
    list.push_back(lead);

    Instrument arp;
    arp.name = "arpeggio (square)";
    // Only odd harmonics, at about 1/n, the series of a square wave.
    arp.pcm = cycle({1, 0, 0.33, 0, 0.2, 0, 0.14, 0, 0.11, 0, 0.09}, 0.7);
    arp.looped = true;
    arp.relativeNote = CycleRelativeNote;
    arp.finetune = CycleFinetune;
    // Silent by tick 36, which is six rows or 0.72 s.
    arp.envelope = {{{0, 56}, {4, 34}, {14, 14}, {36, 0}}, -1};
    arp.panning = 92;
    list.push_back(arp);

    Instrument bass;
    bass.name = "bass (warm)";
    bass.pcm = cycle({1, 0.3, 0.11, 0.06, 0.04}, 0.9);
    bass.looped = true;
    bass.relativeNote = CycleRelativeNote;
    bass.finetune = CycleFinetune;
    bass.envelope = {{{0, 64}, {8, 50}, {40, 34}, {160, 0}}, -1};
    list.push_back(bass);

    Instrument pad;
    pad.name = "pad (organ)";
    pad.pcm = cycle({1, 0.4, 0.2, 0.1, 0, 0.05}, 0.7);
    pad.looped = true;
    pad.relativeNote = CycleRelativeNote;
    pad.finetune = CycleFinetune;
    // Rises from silence to 40 by tick 18, then holds at point 2 (tick 48, level 34) while the
    // note is on. The sustain index also turns on the sustain flag in writeInstrument.
    pad.envelope = {{{0, 0}, {18, 40}, {48, 34}}, 2};
    pad.fadeout = 1200;
    pad.vibratoDepth = 2;
    pad.vibratoRate = 6;
    list.push_back(pad);

    Instrument kickDrum;
    kickDrum.name = "kick";
    // Drums are not looped, so each plays once. With relative note 24 and no finetune, C-4 plays
    // them at DrumRate, the rate they were rendered at.
    kickDrum.pcm = kick();
    kickDrum.relativeNote = CycleRelativeNote;
    list.push_back(kickDrum);

    Instrument snareDrum;
    snareDrum.name = "snare";
    snareDrum.pcm = snare();
    snareDrum.relativeNote = CycleRelativeNote;
    list.push_back(snareDrum);

    Instrument hiHat;
    hiHat.name = "hi-hat";
    hiHat.pcm = hat();
    hiHat.relativeNote = CycleRelativeNote;
    hiHat.panning = 156;
    list.push_back(hiHat);

    return list;
}

// The instrument numbers that pattern cells store; they follow the order of instruments().
enum InstrumentNumber
{
    Lead = 1,
    Arp,
    Bass,
    Pad,
    Kick,
    Snare,
    Hat
};

// Column order within a pattern. ChannelCount (8) is both the pattern width and the channel count
// written to the header.
enum Channel
{
    LeadChannel,
    ArpChannel,
    BassChannel,
    KickChannel,
    SnareChannel,
    HatChannel,
    PadLowChannel,
    PadHighChannel,
    ChannelCount
};

// ---- The song: A minor, Am - F - C - G, a bar of 16 rows per chord ----

struct Chord
{
    const char* root;     // bass
    const char* tones[3]; // arpeggio, in the fifth octave
    const char* pad[2];   // held
};

// One chord per 16-row bar, so four chords fill a 64-row pattern.
const Chord Progression[4] = {
    {"A-2", {"A-4", "C-5", "E-5"}, {"C-4", "E-4"}},
    {"F-2", {"F-4", "A-4", "C-5"}, {"A-3", "C-4"}},
    {"C-3", {"C-5", "E-5", "G-5"}, {"E-4", "G-4"}},
    {"G-2", {"G-4", "B-4", "D-5"}, {"B-3", "D-4"}},
};

struct MelodyNote
{
    int row;
    const char* pitch; // nullptr: release
};

// Two four-bar phrases over the progression.
const std::vector<MelodyNote> PhraseA = {
    {0, "E-5"},  {6, "D-5"},  {8, "C-5"},  {12, "D-5"}, {14, "E-5"}, {16, "A-4"},
    {22, "C-5"}, {24, "F-5"}, {28, "E-5"}, {30, "C-5"}, {32, "G-4"}, {36, "C-5"},
    {40, "E-5"}, {44, "G-5"}, {48, "D-5"}, {54, "B-4"}, {56, "G-4"}, {62, nullptr},
};
const std::vector<MelodyNote> PhraseB = {
    {0, "A-5"},  {4, "G-5"},  {6, "E-5"},  {8, "A-5"},  {12, "B-5"}, {14, "C-6"},
    {16, "A-5"}, {24, "G-5"}, {26, "F-5"}, {28, "E-5"}, {32, "E-5"}, {36, "G-5"},
    {40, "C-6"}, {46, "B-5"}, {48, "D-6"}, {52, "B-5"}, {56, "G-5"}, {58, "A-5"},
};

// Up and down the chord, one tone a row.
constexpr int ArpShape[6] = {0, 1, 2, 3, 2, 1};

// For each bar, puts the two pad notes on its first row. When `arpeggio` is set, it also puts one
// arpeggio note on each of the bar's 16 rows.
void addHarmony(Pattern& pattern, bool arpeggio)
{
    for (int bar = 0; bar < 4; ++bar) {
        const Chord& chord = Progression[bar];
        const int first = bar * 16;
        pattern.play(first, PadLowChannel, note(chord.pad[0]), Pad, 26);
        pattern.play(first, PadHighChannel, note(chord.pad[1]), Pad, 22);
        if (!arpeggio)
            continue;
        for (int row = 0; row < 16; ++row) {
            // row % 6 restarts the shape within each bar: rows 0..15 take 0,1,2,3,2,1 twice and
            // then 0,1,2,3.
            const int step = ArpShape[row % 6];
            // Step 3 is the lowest chord tone an octave up. For A minor, steps 0..3 give A-4 = 58,
            // C-5 = 61, E-5 = 65 and 58 + 12 = 70.
            const int pitch = step == 3 ? note(chord.tones[0]) + 12 : note(chord.tones[step]);
            pattern.play(first + row, ArpChannel, pitch, Arp, row % 2 ? 18 : 26);
        }
    }
}

// Bass on every second row. Rows 2, 6, 10 and 14 play the root an octave up and softer; for A-2
// that is 34 at level 46, then 46 at level 36.
void addBass(Pattern& pattern)
{
    for (int bar = 0; bar < 4; ++bar) {
        const int root = note(Progression[bar].root);
        for (int row = 0; row < 16; row += 2) {
            const bool octave = row % 4 == 2;
            pattern.play(bar * 16 + row, BassChannel, octave ? root + 12 : root, Bass, octave ? 36 : 46);
        }
    }
}

// Per bar: kick on rows 0 and 8, plus row 10 in odd bars; snare on rows 4 and 12; hi-hat on every
// even row.
void addDrums(Pattern& pattern, bool fill)
{
    const int c4 = note("C-4");
    for (int bar = 0; bar < 4; ++bar) {
        const int first = bar * 16;
        pattern.play(first, KickChannel, c4, Kick, 60);
        pattern.play(first + 8, KickChannel, c4, Kick, 60);
        if (bar % 2)
            pattern.play(first + 10, KickChannel, c4, Kick, 44);
        pattern.play(first + 4, SnareChannel, c4, Snare, 44);
        pattern.play(first + 12, SnareChannel, c4, Snare, 44);
        // Rows 2, 6, 10 and 14 get 34 and the rows on the beat get 20, so the off-beat hats are
        // louder.
        for (int row = 0; row < 16; row += 2)
            pattern.play(first + row, HatChannel, c4, Hat, row % 4 ? 34 : 20);
    }
    // The roll covers rows 56..63 at levels 20, 24 and so on up to 48. Row 60 already held the
    // bar's second snare at 44 and is overwritten with 36.
    if (fill) {
        // A snare roll into the next round, growing louder.
        for (int row = 56; row < 64; ++row)
            pattern.play(row, SnareChannel, c4, Snare, 20 + (row - 56) * 4);
    }
}

// A null pitch becomes a key-off, which keeps the instrument and volume the cell already had.
void addMelody(Pattern& pattern, const std::vector<MelodyNote>& phrase, int level)
{
    for (const MelodyNote& step : phrase) {
        if (step.pitch)
            pattern.play(step.row, LeadChannel, note(step.pitch), Lead, level);
        else
            pattern.release(step.row, LeadChannel);
    }
}

// Pattern numbers are positions in this list (0 intro, 1 groove, 2 and 3 the phrases), as Order
// refers to them.
std::vector<Pattern> patterns()
{
    std::vector<Pattern> list;

    Pattern intro(ChannelCount); // the pad and a quiet arpeggio
    addHarmony(intro, true);
    // Only the intro's arpeggio is lowered: level 26 becomes 18 and level 18 becomes 10. Pad cells
    // hold another instrument and are left unchanged.
    for (Cell& cell : intro.cells) {
        if (cell.instrument == Arp)
            cell.volume = uint8_t(cell.volume - 8);
    }
    list.push_back(intro);

    Pattern groove(ChannelCount);
    addHarmony(groove, true);
    addBass(groove);
    addDrums(groove, false);
    list.push_back(groove);

    Pattern first(ChannelCount);
    addHarmony(first, true);
    addBass(first);
    addDrums(first, false);
    addMelody(first, PhraseA, 44);
    list.push_back(first);

    Pattern second(ChannelCount);
    addHarmony(second, true);
    addBass(second);
    // Only the second phrase ends with the snare roll, leading into whatever Order plays next.
    addDrums(second, true);
    addMelody(second, PhraseB, 44);
    list.push_back(second);

    return list;
}

// intro, groove, the two phrases twice with the groove between; the loop goes back to the groove
const std::vector<uint8_t> Order = {0, 1, 2, 3, 1, 2, 3};
// An index into Order, not a pattern number: Order[1] is pattern 1, the groove.
constexpr int RestartPosition = 1;
constexpr int Tempo = 6; // ticks a row
constexpr int Bpm = 125; // 20 ms a tick: a row lasts 120 ms

// ---- The XM file ----

class Writer
{
public:
    // Keeps the low 8 bits; u16 and u32 build on it low byte first, little-endian as XM stores
    // every field.
    void u8(int value) { bytes.push_back(uint8_t(value)); }
    void u16(int value)
    {
        u8(value & 0xFF);
        u8((value >> 8) & 0xFF);
    }
    void u32(uint32_t value)
    {
        u16(int(value & 0xFFFF));
        u16(int(value >> 16));
    }
    // Exactly `width` bytes: longer strings are cut and shorter ones padded with `pad`.
    void text(const std::string& value, size_t width, char pad = '\0')
    {
        for (size_t i = 0; i < width; ++i)
            u8(i < value.size() ? value[i] : pad);
    }
    void zeros(size_t count) { bytes.insert(bytes.end(), count, 0); }

    std::vector<uint8_t> bytes;
};

// Bytes from the instrument's size field through its padding. writeInstrument writes 241 bytes of
// fields and pads the remaining 22 with zeros.
constexpr uint32_t InstrumentHeaderSize = 263;
// Length, loop start and loop length (4 bytes each), six single bytes and a 22-byte name: 12 + 6 +
// 22 = 40.
constexpr uint32_t SampleHeaderSize = 40;

// The 60 bytes before the size field are the ID text, title, 0x1A, tracker name and version: 17 +
// 20 + 1 + 20 + 2.
void writeHeader(Writer& out, int patternCount, int instrumentCount)
{
    out.text("Extended Module: ", 17);
    out.text("Kestrovan credits", 20, ' ');
    out.u8(0x1A);
    out.text("Kestrovan xmgen", 20, ' ');
    out.u16(0x0104);
    // 4 for this field, 16 for the eight 16-bit fields after it and 256 for the order table: 276.
    out.u32(20 + 256); // the header from here on
    out.u16(int(Order.size()));
    out.u16(RestartPosition);
    out.u16(ChannelCount);
    out.u16(patternCount);
    out.u16(instrumentCount);
    out.u16(1); // linear frequency table
    out.u16(Tempo);
    out.u16(Bpm);
    // The table is always 256 bytes; positions past the song are written as zero.
    for (size_t i = 0; i < 256; ++i)
        out.u8(i < Order.size() ? Order[i] : 0);
}

// Every cell is packed, an empty one as the lone flag byte 0x80. A cell from play() becomes 0x87
// followed by note, instrument and volume.
void writePattern(Writer& out, const Pattern& pattern)
{
    Writer packed;
    for (const Cell& cell : pattern.cells) {
        // Packed cells: a flag byte with the top bit set says which fields follow.
        int flags = 0x80;
        if (cell.note)
            flags |= 0x01;
        if (cell.instrument)
            flags |= 0x02;
        if (cell.volume)
            flags |= 0x04;
        if (cell.effect)
            flags |= 0x08;
        if (cell.param)
            flags |= 0x10;
        packed.u8(flags);
        if (cell.note)
            packed.u8(cell.note);
        if (cell.instrument)
            packed.u8(cell.instrument);
        if (cell.volume)
            packed.u8(cell.volume);
        if (cell.effect)
            packed.u8(cell.effect);
        if (cell.param)
            packed.u8(cell.param);
    }
    // Pattern header length: this field, packing type, row count and packed size, 4 + 1 + 2 + 2 =
    // 9.
    out.u32(9);
    out.u8(0);
    out.u16(Pattern::Rows);
    // The packed size has 16 bits; 512 cells of at most 6 bytes need at most 3072.
    out.u16(int(packed.bytes.size()));
    out.bytes.insert(out.bytes.end(), packed.bytes.begin(), packed.bytes.end());
}

// Always writes 12 (tick, level) pairs, 48 bytes, whatever the number of points.
void writeEnvelope(Writer& out, const Envelope& envelope)
{
    for (size_t i = 0; i < 12; ++i) {
        out.u16(i < envelope.points.size() ? envelope.points[i].first : 0);
        out.u16(i < envelope.points.size() ? envelope.points[i].second : 0);
    }
}

// Writes the instrument header padded to InstrumentHeaderSize, then the one sample's header, then
// its data as deltas. With a single sample, header and data are adjacent.
void writeInstrument(Writer& out, const Instrument& instrument)
{
    const size_t start = out.bytes.size();
    out.u32(InstrumentHeaderSize);
    out.text(instrument.name, 22);
    out.u8(0);
    out.u16(1); // one sample
    out.u32(SampleHeaderSize);
    out.zeros(96); // every note plays sample 0
    writeEnvelope(out, instrument.envelope);
    writeEnvelope(out, {});
    out.u8(int(instrument.envelope.points.size()));
    out.u8(0);
    // "No sustain" is stored as point 0; the type byte's sustain bit stays clear, so the point is
    // not used.
    out.u8(std::max(instrument.envelope.sustain, 0));
    out.u8(0);
    out.u8(0);
    out.u8(0);
    out.u8(0);
    out.u8(0);
    const bool envelopeOn = !instrument.envelope.points.empty();
    // Bit 0 turns the volume envelope on and bit 1 its sustain: the pad gets 3, the other cycles 1
    // and the drums 0.
    out.u8((envelopeOn ? 1 : 0) | (instrument.envelope.sustain >= 0 ? 2 : 0));
    out.u8(0);
    out.u8(0); // vibrato: sine
    out.u8(instrument.vibratoSweep);
    out.u8(instrument.vibratoDepth);
    out.u8(instrument.vibratoRate);
    out.u16(instrument.fadeout);
    out.zeros(InstrumentHeaderSize - (out.bytes.size() - start));

    const uint32_t length = uint32_t(instrument.pcm.size() * 2);
    out.u32(length);
    out.u32(0);
    out.u32(instrument.looped ? length : 0);
    out.u8(instrument.volume);
    out.u8(instrument.finetune & 0xFF);
    // Bit 0 marks a forward loop and 0x10 marks 16-bit data.
    out.u8((instrument.looped ? 1 : 0) | 0x10); // forward loop, 16-bit
    out.u8(instrument.panning);
    out.u8(instrument.relativeNote & 0xFF);
    out.u8(0);
    out.text(instrument.name, 22);

    // Sample data is stored as the differences of successive samples.
    int16_t previous = 0;
    for (const int16_t sample : instrument.pcm) {
        // The cast keeps the low 16 bits of each difference, so a reader summing modulo 2^16 gets
        // the samples back. Samples 100, 250, -50 are stored as 100, 150, -300.
        out.u16(uint16_t(int16_t(sample - previous)));
        previous = sample;
    }
}

// The header's counts come from the same lists whose patterns and instruments follow it.
std::vector<uint8_t> module()
{
    const std::vector<Pattern> patternList = patterns();
    const std::vector<Instrument> instrumentList = instruments();
    Writer out;
    writeHeader(out, int(patternList.size()), int(instrumentList.size()));
    for (const Pattern& pattern : patternList)
        writePattern(out, pattern);
    for (const Instrument& instrument : instrumentList)
        writeInstrument(out, instrument);
    return out.bytes;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: kv_xmgen <output.xm>\n");
        return 2;
    }
    // Built before the file is opened, so a bad note name exits without creating or truncating the
    // output.
    const std::vector<uint8_t> bytes = module();
    FILE* file = std::fopen(argv[1], "wb");
    if (!file) {
        std::perror(argv[1]);
        return 1;
    }
    // Checks both the written count and fclose, since buffered data may fail only when the file is
    // closed. A partial module is removed.
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (std::fclose(file) != 0 || !written) {
        std::perror(argv[1]);
        std::remove(argv[1]);
        return 1;
    }
    return 0;
}
