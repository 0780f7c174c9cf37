#include "platform/terminal/input_decoder.h"

#include <algorithm>
#include <charconv>

#include "platform/cp437.h"

namespace kelmo {
namespace {

constexpr char kEsc = 0x1B;
constexpr Keystroke kEnterKey{0x0D, 0x1C}, kEscKey{0x1B, 0x01}, kBackspaceKey{0x08, 0x0E},
    kTabKey{0x09, 0x0F};

constexpr Keystroke Extended(uint8_t scan_code) {
    return {0, scan_code};
}

// The numbered keys of the VT220 family: ESC [ n ~ (rxvt puts $, ^ or @ for the modifiers).
std::optional<Keystroke> NumberedKey(int n) {
    struct Numbered {
        int n;
        uint8_t scan;
    };
    static constexpr Numbered kKeys[] = {
        {1, scan::kHome}, {7, scan::kHome}, {2, scan::kIns},  {3, scan::kDel},  {4, scan::kEnd},
        {8, scan::kEnd},  {5, scan::kPgUp}, {6, scan::kPgDn}, {11, scan::kF1},  {12, scan::kF2},
        {13, scan::kF3},  {14, scan::kF4},  {15, scan::kF5},  {17, scan::kF6},  {18, scan::kF7},
        {19, scan::kF8},  {20, scan::kF9},  {21, scan::kF10}, {23, scan::kF11}, {24, scan::kF12},
    };
    for (const Numbered& key : kKeys) {
        if (key.n == n) return Extended(key.scan);
    }
    return std::nullopt;
}

// The keys named by the final letter of ESC [ x or ESC O x.
std::optional<Keystroke> LetterKey(char final) {
    struct Lettered {
        char final;
        Keystroke key;
    };
    static constexpr Lettered kKeys[] = {
        {'A', Extended(scan::kUp)},
        {'B', Extended(scan::kDown)},
        {'C', Extended(scan::kRight)},
        {'D', Extended(scan::kLeft)},
        {'H', Extended(scan::kHome)},
        {'F', Extended(scan::kEnd)},
        {'P', Extended(scan::kF1)},
        {'Q', Extended(scan::kF2)},
        {'R', Extended(scan::kF3)},
        {'S', Extended(scan::kF4)},
        {'M', kEnterKey},       // the keypad's Enter in application mode
        {'Z', Extended(0x0F)},  // Shift+Tab: the Tab key without a character
    };
    for (const Lettered& key : kKeys) {
        if (key.final == final) return key.key;
    }
    return std::nullopt;
}

bool IsFinal(char c) {
    return c >= 0x40 && c <= 0x7E;
}
bool IsParameter(char c) {
    return c >= 0x30 && c <= 0x3F;
}
bool IsIntermediate(char c) {
    return c >= 0x20 && c <= 0x2F;
}

std::vector<int> Numbers(std::string_view params) {
    std::vector<int> numbers;
    while (true) {
        int value = 0;
        const auto end = params.find(';');
        const std::string_view field = params.substr(0, end);
        std::from_chars(field.data(), field.data() + field.size(), value);
        numbers.push_back(value);
        if (end == std::string_view::npos) break;
        params.remove_prefix(end + 1);
    }
    return numbers;
}

uint8_t ButtonBit(int button) {
    constexpr uint8_t kBits[] = {1, 4, 2};  // left, middle, right
    return button < 3 ? kBits[button] : 0;
}

// The scan code the BIOS gives Alt+letter or Alt+digit (Alt+1 to Alt+9, Alt+0: 78h to 81h); 0
// for other characters.
uint8_t AltScanCode(char c) {
    if (c >= '1' && c <= '9') return static_cast<uint8_t>(0x78 + (c - '1'));
    if (c == '0') return 0x81;
    return scan::OfLetter(c);
}

int Utf8Length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 0;
}

// What bytes left unfinished past the wait were typed as: a lone ESC is the Esc key, ESC and a
// letter Alt+that letter (ESC O is Alt+Shift+O as well as the start of a key's sequence). Any
// other remnant is a sequence the line broke off; since Esc aborts transfers and dialogs, it is
// dropped rather than typed as Esc and text.
std::optional<Keystroke> KeyOfStalledBytes(std::string_view bytes) {
    if (bytes.empty() || bytes[0] != kEsc) return std::nullopt;
    if (bytes.size() == 1) return kEscKey;
    const uint8_t letter_scan = bytes.size() == 2 ? scan::OfLetter(bytes[1]) : 0;
    if (letter_scan != 0) return Extended(letter_scan);
    return std::nullopt;
}

}  // namespace

std::optional<Keystroke> KeystrokeOfCharacter(char32_t cp) {
    if (cp == '\r' || cp == '\n') return kEnterKey;
    if (cp == '\t') return kTabKey;
    if (cp == 0x7F || cp == 0x08) return kBackspaceKey;
    if (cp == 0x1B) return kEscKey;
    if (cp == 0) return std::nullopt;  // Ctrl+Space: no key of the PC gives a character 0 with it
    if (cp < 0x20) {
        // Ctrl+letter: its control character, with the letter's key.
        return Keystroke{static_cast<uint8_t>(cp), scan::OfLetter(static_cast<char>('a' + cp - 1))};
    }
    if (cp < 0x7F) {
        return Keystroke{static_cast<uint8_t>(cp), scan::OfLetter(static_cast<char>(cp))};
    }
    return Keystroke{UnicodeToCp437(cp).value_or(0), 0, cp};
}

std::vector<InputEvent> InputDecoder::Feed(std::string_view bytes, Nanos now) {
    const bool was_waiting = !pending_.empty();
    const uint64_t taken_before = taken_;
    const uint8_t buttons_before = held_buttons_;
    pending_.append(bytes);
    std::vector<InputEvent> out;
    Drain(out);
    DropPassedMotion(out, buttons_before);
    // A wait starts when a sequence is left unfinished; bytes added to it do not restart it.
    if (!was_waiting || taken_ != taken_before) pending_since_ = now;
    return out;
}

void DropPassedMotion(std::vector<InputEvent>& events, uint8_t buttons_before) {
    std::vector<InputEvent> kept;
    kept.reserve(events.size());
    uint8_t buttons = buttons_before;
    for (size_t i = 0; i < events.size(); ++i) {
        const auto* mouse = std::get_if<TerminalMouse>(&events[i]);
        const auto* next =
            i + 1 < events.size() ? std::get_if<TerminalMouse>(&events[i + 1]) : nullptr;
        if (mouse) {
            const bool motion = mouse->buttons == buttons;
            buttons = mouse->buttons;
            if (motion && next && next->buttons == buttons) continue;
        }
        kept.push_back(events[i]);
    }
    events = std::move(kept);
}

Nanos InputDecoder::Deadline() const noexcept {
    if (pending_.empty()) return kNever;
    // A paste ends only with its end marker, however slowly the rest of it comes: an ESC given
    // up on would leave every later key taken for pasted text.
    if (in_paste_ && pending_[0] == kEsc) return kNever;
    return pending_since_ + kEscWait;
}

std::vector<InputEvent> InputDecoder::Expire(Nanos now) {
    std::vector<InputEvent> out;
    if (now < Deadline()) return out;
    if (auto key = KeyOfStalledBytes(pending_)) out.emplace_back(*key);
    Take(pending_.size());
    return out;
}

void InputDecoder::Drain(std::vector<InputEvent>& out) {
    while (!pending_.empty() && DecodeOne(out) == Outcome::Done) {
    }
}

InputDecoder::Outcome InputDecoder::DecodeOne(std::vector<InputEvent>& out) {
    const char c = pending_[0];
    if (c == kEsc) return DecodeEscape(out);
    if (static_cast<unsigned char>(c) >= 0x80) return DecodeUtf8(out);
    Take(1);
    if (in_paste_ && c == '\n' && last_was_cr_) {
        last_was_cr_ = false;  // a pasted CR LF is one line end
        return Outcome::Done;
    }
    last_was_cr_ = c == '\r';
    if (in_paste_ && c > 0 && c < 0x20 && c != '\r' && c != '\n' && c != '\t') return Outcome::Done;
    if (auto k = KeystrokeOfCharacter(static_cast<char32_t>(c))) out.emplace_back(*k);
    return Outcome::Done;
}

InputDecoder::Outcome InputDecoder::DecodeUtf8(std::vector<InputEvent>& out) {
    const auto lead = static_cast<unsigned char>(pending_[0]);
    const int length = Utf8Length(lead);
    if (length == 0) {
        Take(1);
        return Outcome::Done;
    }
    if (pending_.size() < static_cast<size_t>(length)) return Outcome::NeedMore;
    char32_t cp = lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(pending_[i]);
        if ((byte & 0xC0) != 0x80) {
            Take(static_cast<size_t>(i));  // a broken character: skip it, keep what follows
            return Outcome::Done;
        }
        cp = (cp << 6) | (byte & 0x3F);
    }
    Take(static_cast<size_t>(length));
    last_was_cr_ = false;
    if (auto k = KeystrokeOfCharacter(cp)) out.emplace_back(*k);
    return Outcome::Done;
}

InputDecoder::Outcome InputDecoder::DecodeEscape(std::vector<InputEvent>& out) {
    if (pending_.size() < 2) return Outcome::NeedMore;
    const char next = pending_[1];
    if (next == '[') return DecodeCsi(out);
    if (next == 'O') return DecodeSs3(out);
    if (in_paste_) {
        Take(1);  // a pasted ESC would end dialogs; the text is what was meant
        return Outcome::Done;
    }
    if (const uint8_t alt_scan = AltScanCode(next); alt_scan != 0) {
        out.emplace_back(Extended(alt_scan));
        Take(2);
        return Outcome::Done;
    }
    const auto byte = static_cast<unsigned char>(next);
    if (byte < 0x20 || byte == 0x7F) out.emplace_back(kEscKey);  // Esc, then Enter, Tab...
    // Alt with any other character gives the character alone, which is what follows the ESC.
    Take(1);
    return Outcome::Done;
}

InputDecoder::Outcome InputDecoder::DecodeSs3(std::vector<InputEvent>& out) {
    size_t i = 2;
    while (i < pending_.size() && IsParameter(pending_[i])) ++i;
    if (i >= pending_.size()) return Outcome::NeedMore;
    const char final = pending_[i];
    Take(i + 1);
    if (auto k = LetterKey(final); k && !in_paste_) out.emplace_back(*k);
    return Outcome::Done;
}

InputDecoder::Outcome InputDecoder::DecodeCsi(std::vector<InputEvent>& out) {
    if (pending_.size() < 3) return Outcome::NeedMore;
    if (pending_[2] == 'M') return DecodeX10Mouse(out);
    if (pending_[2] == '[') {
        // The Linux console's F1 to F5: ESC [ [ A to E.
        if (pending_.size() < 4) return Outcome::NeedMore;
        const char letter = pending_[3];
        Take(4);
        if (letter >= 'A' && letter <= 'E' && !in_paste_) {
            out.emplace_back(Extended(static_cast<uint8_t>(scan::kF1 + letter - 'A')));
        }
        return Outcome::Done;
    }
    size_t i = 2;
    while (i < pending_.size() && IsParameter(pending_[i])) ++i;
    const size_t params_end = i;
    // rxvt ends its shifted keys in '$', elsewhere an intermediate byte: ESC [ 3 $ is Shift+Del.
    const bool rxvt_shifted = i < pending_.size() && pending_[i] == '$' && IsDigits(2, i);
    while (!rxvt_shifted && i < pending_.size() && IsIntermediate(pending_[i])) ++i;
    if (i >= pending_.size()) return Outcome::NeedMore;
    const char final = pending_[i];
    if (!IsFinal(final) && !rxvt_shifted) {
        Take(i);  // not a sequence after all
        return Outcome::Done;
    }
    std::string params = pending_.substr(2, params_end - 2);
    Take(i + 1);
    const char prefix = params.empty() ? '\0' : params[0];
    if (prefix == '<' && (final == 'M' || final == 'm')) {
        const auto n = Numbers(std::string_view(params).substr(1));
        if (n.size() >= 3) EmitMouse(out, n[0], n[1] - 1, n[2] - 1, final == 'm' ? MouseEdge::Release : MouseEdge::PressOrMotion);
        return Outcome::Done;
    }
    if (prefix == '?' && final == 'c') {
        const auto n = Numbers(std::string_view(params).substr(1));
        out.emplace_back(DeviceAttributes{std::find(n.begin(), n.end(), 4) != n.end()});
        return Outcome::Done;
    }
    if (prefix == '<' || prefix == '?' || prefix == '>' || prefix == '=') return Outcome::Done;
    const int first = Numbers(params).front();
    if (final == '~' || final == '$' || final == '^' || final == '@') {
        if (first == 200) in_paste_ = true;
        if (first == 201) in_paste_ = false;
        if (auto k = NumberedKey(first); k && !in_paste_) out.emplace_back(*k);
        return Outcome::Done;
    }
    if (auto k = LetterKey(final); k && !in_paste_) out.emplace_back(*k);
    return Outcome::Done;
}

bool InputDecoder::IsDigits(size_t from, size_t to) const {
    if (from >= to) return false;
    for (size_t i = from; i < to; ++i) {
        if (pending_[i] < '0' || pending_[i] > '9') return false;
    }
    return true;
}

InputDecoder::Outcome InputDecoder::DecodeX10Mouse(std::vector<InputEvent>& out) {
    if (pending_.size() < 6) return Outcome::NeedMore;
    const int code = static_cast<unsigned char>(pending_[3]) - 32;
    const int column = static_cast<unsigned char>(pending_[4]) - 33;
    const int row = static_cast<unsigned char>(pending_[5]) - 33;
    Take(6);
    EmitMouse(out, code, column, row, MouseEdge::PressOrMotion);
    return Outcome::Done;
}

void InputDecoder::EmitMouse(std::vector<InputEvent>& out, int code, int column, int row,
                             MouseEdge edge) {
    const int button = code & 3;
    if (code & 64) {
        // Buttons 4 and 5 turn the wheel up and down; 6 and 7 (sideways) mean nothing here.
        if (button < 2 && edge == MouseEdge::PressOrMotion) {
            const int notches = button == 0 ? -1 : 1;
            out.emplace_back(TerminalWheel{std::max(column, 0), std::max(row, 0), notches});
        }
        return;
    }
    if (button == 3) {
        held_buttons_ = 0;  // the X10 form's release, or motion with nothing held
    } else if (edge == MouseEdge::Release) {
        held_buttons_ = static_cast<uint8_t>(held_buttons_ & ~ButtonBit(button));
    } else {
        // A press, or motion with this button held (a report we missed may have pressed it).
        held_buttons_ = static_cast<uint8_t>(held_buttons_ | ButtonBit(button));
    }
    out.emplace_back(TerminalMouse{std::max(column, 0), std::max(row, 0), held_buttons_});
}

}  // namespace kelmo
