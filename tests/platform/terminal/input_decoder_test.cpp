/*
 * Feeds terminal bytes to an InputDecoder and compares the events that come out, as text, with the
 * expected ones. One table of complete sequences runs twice, once in whole strings and once byte
 * by byte, which must make no difference. The remaining tests deal with what depends on time or on
 * the size of a read: the wait after an ESC, sequences cut short, pastes and merged mouse motion.
 * Time is just a number handed to Feed and Expire, so no test really waits.
 */
#include "platform/terminal/input_decoder.h"

#include <gtest/gtest.h>

#include <sstream>

namespace kelmo {
namespace {

// The casts to int keep the byte-sized members from being printed as characters. Key values are in
// hex and the rest in decimal: Typed(0x82, U'é') gives "key{82,0,e9}". The last branch takes
// whatever is left for DeviceAttributes, so a new kind of event needs a branch of its own or
// std::get throws.
std::string Describe(const InputEvent& e) {
    std::ostringstream out;
    if (const auto* k = std::get_if<Keystroke>(&e)) {
        out << "key{" << std::hex << int(k->ch) << "," << int(k->scan) << "," << uint32_t(k->text) << "}";
    } else if (const auto* m = std::get_if<TerminalMouse>(&e)) {
        out << "mouse{" << m->column << "," << m->row << "," << int(m->buttons) << "}";
    } else if (const auto* w = std::get_if<TerminalWheel>(&e)) {
        out << "wheel{" << w->column << "," << w->row << "," << w->notches << "}";
    } else {
        out << "attributes{sixel=" << std::get<DeviceAttributes>(e).sixel << "}";
    }
    return out.str();
}

// Joins the events in order, so one comparison catches a missing, extra or swapped event, and a
// failure prints both lists in readable form. No events give an empty string.
std::string DescribeAll(const std::vector<InputEvent>& events) {
    std::string out;
    for (const auto& e : events) out += Describe(e) + " ";
    return out;
}

Keystroke Key(uint8_t ch, uint8_t scan_code) {
    return {ch, scan_code};
}
// The scan code stays 0 here, and ch is 0 as well for a character that code page 437 lacks.
Keystroke Typed(uint8_t ch, char32_t text) {
    return {ch, 0, text};
}
Keystroke Ext(uint8_t scan_code) {
    return {0, scan_code};
}
TerminalMouse Mouse(int column, int row, uint8_t buttons) {
    return {column, row, buttons};
}

const Keystroke kEnter = Key(0x0D, 0x1C), kEsc = Key(0x1B, 0x01), kBackspace = Key(0x08, 0x0E),
                kTab = Key(0x09, 0x0F);

struct Case {
    const char* name;
    std::string bytes;
    std::vector<InputEvent> expected;
};

// Builds an old-style mouse report, with each value in one byte moved up by 32. Column and row
// count from 0 here but from 1 in the report, hence 33: X10(0, 10, 5) ends in a space, '+' (43)
// and '&' (38).
std::string X10(int code, int column, int row) {
    return std::string("\x1b[M") + char(32 + code) + char(33 + column) + char(33 + row);
}

// Each row must end with nothing pending, as WholeSequences checks the deadline after it. It must
// also not count on motion being merged within one read, as SplitIntoSingleBytes gives every byte
// a read of its own. Some literals are broken in two because a hex escape swallows all hex digits
// after it: "\x1b" followed directly by "F" would be one escape. A string holding a zero byte
// needs its length given.
const std::vector<Case>& Cases() {
    // In the SGR mouse rows the first number holds the button in its low bits, 32 for motion, 64
    // for the wheel and modifier bits such as 16; 81 is thus 64 + 16 + 1, a turn down with a
    // modifier. Positions count from 1 there and from 0 in the events, so "11;6" becomes column
    // 10, row 5. Buttons add up in the event: right (2) and then middle (4) give 6, and releasing
    // the right one leaves 4.
    static const std::vector<Case> cases = {
        {"letters and digits", "aQ1 ", {Key('a', 0x1E), Key('Q', 0x10), Key('1', 0), Key(' ', 0)}},
        {"enter, backspace both ways, tab", "\r\x7f\x08\t", {kEnter, kBackspace, kBackspace, kTab}},
        {"ctrl+letter", "\x03\x1a", {Key(0x03, 0x2E), Key(0x1A, 0x2C)}},
        {"ctrl+space gives nothing", std::string("\0a", 2), {Key('a', 0x1E)}},
        {"utf-8 as typed, with its code page 437 byte",
         "\xc3\xa9\xe2\x96\x91\xc3\x9f",
         {Typed(0x82, U'é'), Typed(0xB0, U'░'), Typed(0xE1, U'ß')}},
        {"utf-8 outside code page 437 as typed, for the calculator's characters",
         "\xe2\x82\xac\xc3\x80"
         "a",
         {Typed(0, U'€'), Typed(0, U'À'), Key('a', 0x1E)}},
        {"broken utf-8 skipped",
         "\xc3"
         "(",
         {Key('(', 0)}},
        {"cursor keys xterm",
         "\x1b[A\x1b[B\x1b[C\x1b[D",
         {Ext(scan::kUp), Ext(scan::kDown), Ext(scan::kRight), Ext(scan::kLeft)}},
        {"cursor keys application mode", "\x1bOA\x1bOD", {Ext(scan::kUp), Ext(scan::kLeft)}},
        {"cursor keys with modifiers", "\x1b[1;5A\x1b[1;2D", {Ext(scan::kUp), Ext(scan::kLeft)}},
        {"home and end, xterm",
         "\x1b[H\x1b[F\x1bOH\x1bOF",
         {Ext(scan::kHome), Ext(scan::kEnd), Ext(scan::kHome), Ext(scan::kEnd)}},
        {"home and end, vt220 linux tmux screen",
         "\x1b[1~\x1b[4~",
         {Ext(scan::kHome), Ext(scan::kEnd)}},
        {"home and end, rxvt",
         "\x1b[7~\x1b[8~\x1b[7$",
         {Ext(scan::kHome), Ext(scan::kEnd), Ext(scan::kHome)}},
        {"ins del pgup pgdn",
         "\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
         {Ext(scan::kIns), Ext(scan::kDel), Ext(scan::kPgUp), Ext(scan::kPgDn)}},
        {"f1-f4 xterm",
         "\x1bOP\x1bOQ\x1bOR\x1bOS",
         {Ext(scan::kF1), Ext(scan::kF2), Ext(scan::kF3), Ext(scan::kF4)}},
        {"f1-f4 with modifiers", "\x1b[1;2P\x1b[1;5S", {Ext(scan::kF1), Ext(scan::kF4)}},
        {"f1-f5 vt220 rxvt", "\x1b[11~\x1b[15~", {Ext(scan::kF1), Ext(scan::kF5)}},
        {"f1-f5 linux console", "\x1b[[A\x1b[[E", {Ext(scan::kF1), Ext(scan::kF5)}},
        {"f6-f12",
         "\x1b[17~\x1b[21~\x1b[23~\x1b[24~",
         {Ext(scan::kF6), Ext(scan::kF10), Ext(scan::kF11), Ext(scan::kF12)}},
        {"rxvt shifted f10", "\x1b[21$", {Ext(scan::kF10)}},
        {"alt+letter",
         "\x1bx\x1b"
         "F",
         {Ext(0x2D), Ext(0x21)}},
        {"alt+digit",
         "\x1b"
         "1\x1b"
         "8\x1b"
         "9\x1b"
         "0",
         {Ext(0x78), Ext(0x7F), Ext(0x80), Ext(0x81)}},
        {"alt+other character is the character alone",
         "\x1b-\x1b \x1b/\x1b\xc3\xa9",
         {Key('-', 0), Key(' ', 0), Key('/', 0), Typed(0x82, U'é')}},
        {"esc before a control character", "\x1b\r", {kEsc, kEnter}},
        {"unknown sequence dropped", "\x1b[99~\x1b[?1;2$yq", {Key('q', 0x10)}},
        {"sgr press, drag, release",
         "\x1b[<0;11;6M\x1b[<32;12;6M\x1b[<0;12;6m",
         {Mouse(10, 5, 1), Mouse(11, 5, 1), Mouse(11, 5, 0)}},
        {"sgr right and middle",
         "\x1b[<2;1;1M\x1b[<1;1;1M\x1b[<2;1;1m",
         {Mouse(0, 0, 2), Mouse(0, 0, 6), Mouse(0, 0, 4)}},
        {"sgr motion without button", "\x1b[<35;80;25M", {Mouse(79, 24, 0)}},
        {"sgr wheel up and down, with a modifier, between presses",
         "\x1b[<64;5;5M\x1b[<0;5;5M\x1b[<65;6;7M\x1b[<0;5;5m\x1b[<81;1;1M",
         {TerminalWheel{4, 4, -1}, Mouse(4, 4, 1), TerminalWheel{5, 6, 1}, Mouse(4, 4, 0),
          TerminalWheel{0, 0, 1}}},
        {"sideways wheel ignored", "\x1b[<66;5;5M\x1b[<67;5;5M", {}},
        {"x10 wheel",
         X10(64, 3, 2) + X10(65, 3, 2),
         {TerminalWheel{3, 2, -1}, TerminalWheel{3, 2, 1}}},
        {"sgr with modifier bits", "\x1b[<16;3;4M", {Mouse(2, 3, 1)}},
        {"x10 press and release",
         X10(0, 10, 5) + X10(3, 10, 5),
         {Mouse(10, 5, 1), Mouse(10, 5, 0)}},
        {"x10 drag with right", X10(2, 1, 1) + X10(34, 2, 1), {Mouse(1, 1, 2), Mouse(2, 1, 2)}},
        {"device attributes with sixel", "\x1b[?62;4;6;22c", {DeviceAttributes{true}}},
        {"device attributes without sixel", "\x1b[?1;2c", {DeviceAttributes{false}}},
        {"bracketed paste as typed keys",
         "\x1b[200~ab\r\ncd\x1b[201~x",
         {Key('a', 0x1E), Key('b', 0x30), kEnter, Key('c', 0x2E), Key('d', 0x20), Key('x', 0x2D)}},
        {"paste keeps tabs, drops escapes and keys",
         "\x1b[200~a\t\x1b[A\x1b\x01z\x1b[201~",
         {Key('a', 0x1E), kTab, Key('z', 0x2C)}},
        {"paste of lines ending in lf",
         "\x1b[200~a\nb\n\x1b[201~",
         {Key('a', 0x1E), kEnter, Key('b', 0x30), kEnter}},
    };
    return cases;
}

TEST(InputDecoder, WholeSequences) {
    for (const Case& c : Cases()) {
        // A new decoder for each case, so that bytes left over from one cannot spoil the next.
        InputDecoder decoder;
        EXPECT_EQ(DescribeAll(decoder.Feed(c.bytes, 0)), DescribeAll(c.expected)) << c.name;
        EXPECT_EQ(decoder.Deadline(), kNever) << c.name << ": bytes left over";
    }
}

TEST(InputDecoder, SplitIntoSingleBytes) {
    for (const Case& c : Cases()) {
        InputDecoder decoder;
        std::vector<InputEvent> got;
        for (char byte : c.bytes) {
            // The time stays at 0 throughout, so the wait after an ESC cannot run out between two
            // bytes of a sequence.
            for (const auto& e : decoder.Feed(std::string(1, byte), 0)) got.push_back(e);
        }
        EXPECT_EQ(DescribeAll(got), DescribeAll(c.expected)) << c.name;
    }
}

TEST(InputDecoder, LoneEscBecomesTheKeyAfterItsWait) {
    InputDecoder decoder;
    EXPECT_TRUE(decoder.Feed("\x1b", 1000).empty());
    EXPECT_EQ(decoder.Deadline(), 1000 + kEscWait);
    // One unit before the deadline the ESC must still be held; at the deadline itself it becomes
    // the key.
    EXPECT_TRUE(decoder.Expire(1000 + kEscWait - 1).empty());
    EXPECT_EQ(DescribeAll(decoder.Expire(1000 + kEscWait)), DescribeAll({kEsc}));
    EXPECT_EQ(decoder.Deadline(), kNever);
    // What comes after the wait is a plain key, not Alt+letter.
    EXPECT_EQ(DescribeAll(decoder.Feed("x", 1000 + 2 * kEscWait)), DescribeAll({Key('x', 0x2D)}));
}

TEST(InputDecoder, SequenceCompletedWithinTheWaitIsOneKey) {
    InputDecoder decoder;
    EXPECT_TRUE(decoder.Feed("\x1b", 0).empty());
    EXPECT_TRUE(decoder.Feed("[", kEscWait / 2).empty());
    // The wait runs from the ESC, not from the latest byte.
    EXPECT_EQ(decoder.Deadline(), kEscWait);
    // The last byte comes one unit before the deadline and still completes the cursor key.
    EXPECT_EQ(DescribeAll(decoder.Feed("A", kEscWait - 1)), DescribeAll({Ext(scan::kUp)}));
}

TEST(InputDecoder, EscAfterAKeyWaitsFromItsOwnArrival) {
    InputDecoder decoder;
    decoder.Feed("\x1b", 0);
    // The "x" turns the first ESC into Alt+X at once, and the second ESC starts a new wait at
    // kEscWait / 2. A deadline left over from the first would be kEscWait.
    EXPECT_EQ(DescribeAll(decoder.Feed("x\x1b", kEscWait / 2)), DescribeAll({Ext(0x2D)}));
    EXPECT_EQ(decoder.Deadline(), kEscWait / 2 + kEscWait);
}

TEST(InputDecoder, EscEscIsTwoEscKeys) {
    InputDecoder decoder;
    // The second ESC settles the first as a key immediately, while it is itself held until its own
    // wait is over.
    EXPECT_EQ(DescribeAll(decoder.Feed("\x1b\x1b", 0)), DescribeAll({kEsc}));
    EXPECT_EQ(DescribeAll(decoder.Expire(kEscWait)), DescribeAll({kEsc}));
}

TEST(InputDecoder, SequenceCutShortByTheWaitGivesNoPhantomKeys) {
    // What the wait leaves behind depends on how far the sequence got: ESC alone is the key, ESC
    // and "O" could also be Alt+Shift+O and are taken as that, and anything that can only be the
    // start of a sequence is dropped whole.
    const Case cases[] = {
        {"lone esc", "\x1b", {kEsc}},    {"esc and a letter: alt+shift+o", "\x1bO", {Ext(0x18)}},
        {"csi introducer", "\x1b[", {}}, {"csi with parameters", "\x1b[1;", {}},
        {"sgr mouse", "\x1b[<0;5", {}},  {"ss3 with a parameter", "\x1bO1", {}},
        {"x10 mouse", "\x1b[M !", {}},   {"linux console f-key", "\x1b[[", {}},
    };
    for (const Case& c : cases) {
        InputDecoder decoder;
        EXPECT_TRUE(decoder.Feed(c.bytes, 0).empty()) << c.name;
        EXPECT_EQ(DescribeAll(decoder.Expire(kEscWait)), DescribeAll(c.expected)) << c.name;
        EXPECT_EQ(decoder.Deadline(), kNever) << c.name;
        // The decoder must be back in its initial state, or this "x" would be taken as the rest of
        // the sequence that was cut short.
        EXPECT_EQ(DescribeAll(decoder.Feed("x", 2 * kEscWait)), DescribeAll({Key('x', 0x2D)}))
            << c.name << ": what comes next is a key of its own";
    }
}

TEST(InputDecoder, PasteEndMarkerCutAfterItsEscEndsThePasteHoweverLateTheRest) {
    InputDecoder decoder;
    EXPECT_EQ(DescribeAll(decoder.Feed("\x1b[200~ab\x1b", 0)),
              DescribeAll({Key('a', 0x1E), Key('b', 0x30)}));
    EXPECT_EQ(decoder.Deadline(), kNever) << "an ESC inside a paste waits for the marker";
    EXPECT_TRUE(decoder.Expire(10 * kEscWait).empty());
    EXPECT_TRUE(decoder.Feed("[201~", 10 * kEscWait).empty());
    // Proof that the paste is over: inside one the cursor sequence would be dropped, and the lone
    // ESC after it would have no deadline to become a key at.
    EXPECT_EQ(DescribeAll(decoder.Feed("\x1b[A\x1b", 11 * kEscWait)),
              DescribeAll({Ext(scan::kUp)}));
    EXPECT_EQ(DescribeAll(decoder.Expire(12 * kEscWait)), DescribeAll({kEsc}));
}

TEST(InputDecoder, MotionPassedOverInOneReadIsDroppedButPressesStay) {
    InputDecoder decoder;
    const std::string moves = "\x1b[<35;1;1M\x1b[<35;2;1M\x1b[<35;3;1M";
    // Only the last of the three moves is left, column 3 of the report being column 2 of the
    // event.
    EXPECT_EQ(DescribeAll(decoder.Feed(moves, 0)), DescribeAll({Mouse(2, 0, 0)}));
    const std::string press_drag_release =
        "\x1b[<0;4;1M\x1b[<32;5;1M\x1b[<32;6;1M\x1b[<32;7;1M\x1b[<0;7;1m\x1b[<35;8;1M";
    // The drags to columns 4, 5 and 6 shrink to the last one. The press at 3 and the release at 6
    // stay, since merging across a change of buttons would lose a click.
    EXPECT_EQ(DescribeAll(decoder.Feed(press_drag_release, 0)),
              DescribeAll({Mouse(3, 0, 1), Mouse(6, 0, 1), Mouse(6, 0, 0), Mouse(7, 0, 0)}));
}

TEST(InputDecoder, LongPasteLosesNothing) {
    std::string text;
    for (int i = 0; i < 500; ++i) text += static_cast<char>('a' + i % 26);
    InputDecoder decoder;
    const auto events = decoder.Feed("\x1b[200~" + text + "\x1b[201~", 0);
    // Must stop the test when it fails, as the loop below indexes events by the length of the
    // text.
    ASSERT_EQ(events.size(), text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        EXPECT_EQ(std::get<Keystroke>(events[i]).ch, static_cast<uint8_t>(text[i])) << i;
    }
}

}  // namespace
}  // namespace kelmo
