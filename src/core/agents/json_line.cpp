/*
 * Reads one JSON object into a flat list of nodes instead of a tree of values. The scanner checks
 * the grammar in one pass and records for each node where its text begins and ends, and the index
 * just after everything inside it; lookups and iteration use that index to step over nested
 * content. Strings and numbers are decoded only when asked for. A failed parse does not prove the
 * text invalid: it may also mean that the case is left to QJsonDocument. A lookup that cannot tell
 * which member wins marks the line as undecided.
 */
#include "agents/json_line.h"

#include <QUtf8StringView>

#include <charconv>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// Deeper texts go to QJsonDocument, which has its own limit.
constexpr int depthLimit = 200;

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The code unit of the four hex digits at `p`, or -1.
int escapedUnit(const char *p) {
    int unit = 0;
    for (int i = 0; i < 4; ++i) {
        const int digit = hexValue(p[i]);
        if (digit < 0) {
            return -1;
        }
        unit = unit * 16 + digit;
    }
    return unit;
}

// Handles units up to 0xFFFF that are not surrogates, which the scanner has ruled out. For example
// 0xE9 becomes the bytes C3 A9, and 0x20AC becomes E2 82 AC.
void appendUtf8(QByteArray &out, int unit) {
    if (unit < 0x80) {
        out.append(char(unit));
    } else if (unit < 0x800) {
        out.append(char(0xC0 | (unit >> 6)));
        out.append(char(0x80 | (unit & 0x3F)));
    } else {
        out.append(char(0xE0 | (unit >> 12)));
        out.append(char(0x80 | ((unit >> 6) & 0x3F)));
        out.append(char(0x80 | (unit & 0x3F)));
    }
}

bool isPlain(char c) {
    // The cast matters where char is signed: bytes of a multi-byte UTF-8 character would be
    // negative and would pass for control characters.
    return c != '"' && c != '\\' && static_cast<unsigned char>(c) >= 0x20;
}

// The first byte from `p` that is a quote, a backslash or a control character, or `end`.
// String contents are most of a log line, so they are skipped sixteen bytes at a time.
const char *plainRunEnd(const char *p, const char *end) {
#ifdef __SSE2__
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i lastControl = _mm_set1_epi8(0x1F);
    // Full blocks only, so a load never reads past the end; the loop below takes the last bytes,
    // up to 15 of them, one by one.
    while (end - p >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        // A byte at most 0x1F (unsigned) equals its maximum with 0x1F.
        const __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(bytes, lastControl), lastControl);
        const __m128i stop = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)), control);
        const int mask = _mm_movemask_epi8(stop);
        if (mask != 0) {
            // Bit i of the mask stands for byte i, so the number of trailing zeros is the distance
            // to the first stop: a mask of binary 1000 gives p + 3.
            return p + __builtin_ctz(unsigned(mask));
        }
        p += 16;
    }
#endif
    while (p != end && isPlain(*p)) {
        ++p;
    }
    return p;
}

} // namespace

class JsonLine::Scanner {
public:
    Scanner(QByteArrayView text, std::vector<Node> &nodes)
        : m_begin(text.data())
        , m_p(text.data())
        , m_end(text.data() + text.size())
        , m_nodes(nodes) {}

    bool document() {
        skipSpace();
        // Only an object is accepted at the top level, and nothing but white space may follow it.
        // The root is therefore always node 0.
        if (m_p == m_end || *m_p != '{' || !value(0)) {
            return false;
        }
        skipSpace();
        return m_p == m_end;
    }

private:
    void skipSpace() {
        while (m_p != m_end && isSpace(*m_p)) {
            ++m_p;
        }
    }

    qint32 offset(const char *p) const { return qint32(p - m_begin); }

    qint32 push(Kind kind) {
        // The end and the following index are not known yet and are filled in later. Callers keep
        // the returned index rather than a reference, because a later push may move the whole
        // vector.
        m_nodes.push_back(Node{kind, false, false, offset(m_p), 0, 0});
        return qint32(m_nodes.size() - 1);
    }

    bool literal(const char *word, Kind kind, bool truth) {
        const auto length = qsizetype(std::strlen(word));
        // Compares only the word itself. In "truex" the word matches, and the x is then refused by
        // the caller, which expects a comma or a closing bracket.
        if (m_end - m_p < length || std::memcmp(m_p, word, size_t(length)) != 0) {
            return false;
        }
        const qint32 index = push(kind);
        m_p += length;
        m_nodes[index].truth = truth;
        m_nodes[index].end = offset(m_p);
        m_nodes[index].after = index + 1;
        return true;
    }

    // Walks the JSON grammar by hand first, since from_chars also takes forms that JSON forbids,
    // such as "nan" or "1.". The conversion afterwards tests only whether the value fits.
    bool number() {
        const char *start = m_p;
        if (m_p != m_end && *m_p == '-') {
            ++m_p;
        }
        if (m_p == m_end || !isDigit(*m_p)) {
            return false;
        }
        // A leading zero ends the integer part. In "01" the number is 0, and the 1 left over makes
        // the caller fail.
        if (*m_p == '0') {
            ++m_p;
        } else {
            while (m_p != m_end && isDigit(*m_p)) {
                ++m_p;
            }
        }
        if (m_p != m_end && *m_p == '.') {
            ++m_p;
            if (m_p == m_end || !isDigit(*m_p)) {
                return false;
            }
            while (m_p != m_end && isDigit(*m_p)) {
                ++m_p;
            }
        }
        if (m_p != m_end && (*m_p == 'e' || *m_p == 'E')) {
            ++m_p;
            if (m_p != m_end && (*m_p == '+' || *m_p == '-')) {
                ++m_p;
            }
            if (m_p == m_end || !isDigit(*m_p)) {
                return false;
            }
            while (m_p != m_end && isDigit(*m_p)) {
                ++m_p;
            }
        }
        // A value a double cannot hold (or only as a denormal) is left to QJsonDocument.
        double parsed = 0;
        const auto [last, error] = std::from_chars(start, m_p, parsed);
        if (error != std::errc() || last != m_p) {
            return false;
        }
        // Does not go through push, which would record the cursor as the beginning although it
        // already stands behind the number.
        m_nodes.push_back(Node{Kind::number, false, false, offset(start), offset(m_p), 0});
        m_nodes.back().after = qint32(m_nodes.size());
        return true;
    }

    bool string() {
        ++m_p; // the opening quote
        const qint32 index = push(Kind::string);
        // The node covers the contents without the quotes, so an empty string has equal begin and
        // end.
        m_nodes[index].begin = offset(m_p);
        bool escaped = false;
        while (true) {
            // Plain bytes run until a quote, a backslash or a control character.
            m_p = plainRunEnd(m_p, m_end);
            if (m_p == m_end || static_cast<unsigned char>(*m_p) < 0x20) {
                return false;
            }
            if (*m_p == '"') {
                break;
            }
            // Remembered so that decoded can convert a string without escapes directly, and so
            // that lookups notice names that cannot be compared byte by byte.
            escaped = true;
            if (m_end - m_p < 2) {
                return false;
            }
            // Every escape is checked here in full. decoded relies on that: it reads the bytes
            // after a backslash without testing for the end or for bad digits.
            switch (m_p[1]) {
            case '"':
            case '\\':
            case '/':
            case 'b':
            case 'f':
            case 'n':
            case 'r':
            case 't':
                m_p += 2;
                break;
            case 'u': {
                if (m_end - m_p < 6) {
                    return false;
                }
                const int unit = escapedUnit(m_p + 2);
                // Surrogates, paired or not, are QJsonDocument's to judge.
                if (unit < 0 || (unit >= 0xD800 && unit <= 0xDFFF)) {
                    return false;
                }
                m_p += 6;
                break;
            }
            default:
                return false;
            }
        }
        m_nodes[index].escaped = escaped;
        m_nodes[index].end = offset(m_p);
        m_nodes[index].after = index + 1;
        ++m_p; // the closing quote
        return true;
    }

    // Expects white space to be skipped already. Anything that starts no other kind is tried as a
    // number, which also refuses stray characters such as a closing bracket.
    bool value(int depth) {
        if (m_p == m_end) {
            return false;
        }
        switch (*m_p) {
        case '{':
            return container(depth, Kind::object, '}');
        case '[':
            return container(depth, Kind::array, ']');
        case '"':
            return string();
        case 't':
            return literal("true", Kind::boolean, true);
        case 'f':
            return literal("false", Kind::boolean, false);
        case 'n':
            return literal("null", Kind::null, false);
        default:
            return number();
        }
    }

    bool container(int depth, Kind kind, char close) {
        // Bounds the recursion between value and container. The root has depth 0, so 200 nested
        // containers are accepted and the next one is not.
        if (depth >= depthLimit) {
            return false;
        }
        const qint32 index = push(kind);
        ++m_p;
        skipSpace();
        // Empty containers are settled here, so that in the loop a comma must be followed by
        // another entry: "[1,]" fails because the bracket is no value.
        if (m_p != m_end && *m_p == close) {
            ++m_p;
        } else {
            while (true) {
                if (kind == Kind::object) {
                    // A name is stored as a string node directly before the node of its value;
                    // lookups count on this pairing.
                    if (m_p == m_end || *m_p != '"' || !string()) {
                        return false;
                    }
                    skipSpace();
                    if (m_p == m_end || *m_p != ':') {
                        return false;
                    }
                    ++m_p;
                    skipSpace();
                }
                if (!value(depth + 1)) {
                    return false;
                }
                skipSpace();
                if (m_p == m_end) {
                    return false;
                }
                if (*m_p == close) {
                    ++m_p;
                    break;
                }
                if (*m_p != ',') {
                    return false;
                }
                ++m_p;
                skipSpace();
            }
        }
        m_nodes[index].end = offset(m_p);
        // Everything pushed since this container's own node lies inside it, so the present size is
        // the index of whatever follows. For {"a":[1,2],"b":true} the object is node 0 with 7, "a"
        // is 1, the array is 2 with 5, its numbers are 3 and 4, "b" is 5 and true is 6.
        m_nodes[index].after = qint32(m_nodes.size());
        return true;
    }

    const char *m_begin;
    const char *m_p;
    const char *m_end;
    std::vector<Node> &m_nodes;
};

// The check for valid UTF-8 is skipped unless the encoding is given as unchecked, so a caller
// passing anything else vouches for the text itself.
std::optional<JsonLine> JsonLine::parse(QByteArrayView text, Encoding encoding) {
    // Offsets are 32-bit; strings with bytes outside ASCII are only taken as valid UTF-8.
    if (text.size() >= (qsizetype(1) << 31) ||
        (encoding == Encoding::unchecked && !QUtf8StringView(text).isValidUtf8())) {
        return std::nullopt;
    }
    JsonLine line;
    line.m_text = text;
    line.m_nodes.reserve(64);
    if (!Scanner(text, line.m_nodes).document()) {
        return std::nullopt;
    }
    return line;
}

JsonLine::Value JsonLine::root() const {
    // The value points at this JsonLine, which must stay alive and in place for as long as values
    // taken from it are used.
    return Value(this, 0);
}

bool JsonLine::Value::toBool(bool fallback) const {
    // Nothing is converted: a number or a string gives the fallback, not its truth.
    return is(Kind::boolean) ? node().truth : fallback;
}

double JsonLine::Value::toDouble() const {
    if (!is(Kind::number)) {
        return 0;
    }
    double parsed = 0;
    const char *text = m_line->m_text.data();
    // Reads the same span that the scanner already converted, so the result needs no check.
    std::from_chars(text + node().begin, text + node().end, parsed);
    return parsed;
}

QString JsonLine::Value::toString() const {
    return is(Kind::string) ? decoded(node()) : QString();
}

QString JsonLine::Value::decoded(const Node &string) const {
    const char *text = m_line->m_text.data();
    // The common case: the bytes are already the final UTF-8 text.
    if (!string.escaped) {
        return QString::fromUtf8(text + string.begin, string.end - string.begin);
    }
    QByteArray out;
    out.reserve(string.end - string.begin);
    for (const char *p = text + string.begin, *end = text + string.end; p != end;) {
        if (*p != '\\') {
            out.append(*p++);
            continue;
        }
        switch (p[1]) {
        case 'b':
            out.append('\b');
            break;
        case 'f':
            out.append('\f');
            break;
        case 'n':
            out.append('\n');
            break;
        case 'r':
            out.append('\r');
            break;
        case 't':
            out.append('\t');
            break;
        case 'u':
            appendUtf8(out, escapedUnit(p + 2));
            // Skips the four digits; together with the 2 added below the switch, this passes the
            // six bytes of the escape.
            p += 4;
            break;
        default: // '"', '\\', '/'
            out.append(p[1]);
            break;
        }
        p += 2;
    }
    return QString::fromUtf8(out);
}

// Looks at every member instead of stopping at the first match, since a repeated name has to be
// noticed. The last plain match is returned, with the line marked as undecided.
JsonLine::Value JsonLine::Value::operator[](QLatin1StringView key) const {
    if (!is(Kind::object)) {
        return {};
    }
    const auto &nodes = m_line->m_nodes;
    const char *text = m_line->m_text.data();
    const qint32 end = node().after;
    std::optional<qint32> found;
    // Steps from name to name by jumping over each value with all it contains. In the example
    // {"a":[1,2],"b":true} the names visited are nodes 1 and 5, and then 7 ends the loop.
    for (qint32 name = m_index + 1; name < end; name = nodes[name + 1].after) {
        const Node &keyNode = nodes[name];
        if (keyNode.escaped) {
            // An escaped name may spell `key`: only QJsonDocument can say which member wins.
            if (decoded(keyNode) == key) {
                m_line->m_undecided = true;
            }
            continue;
        }
        // Lengths are compared first, so that a key which is only the beginning of a longer name
        // does not match.
        if (keyNode.end - keyNode.begin == key.size() &&
            std::memcmp(text + keyNode.begin, key.data(), size_t(key.size())) == 0) {
            if (found) {
                m_line->m_undecided = true;
            }
            found = name + 1;
        }
    }
    return found ? Value(m_line, *found) : Value();
}

JsonLine::Value::Iterator &JsonLine::Value::Iterator::operator++() {
    // Jumps over nested content: in [[1,2],3] the inner array is node 1 and the step leads to node
    // 4, the 3, not to the 1 inside.
    m_index = m_line->m_nodes[m_index].after;
    return *this;
}

JsonLine::Value::Iterator JsonLine::Value::begin() const {
    // The first element follows its array directly. In an empty array that index equals the one
    // end() uses, so a loop does not run; for a value that is no array both give the same null
    // position.
    return is(Kind::array) ? Iterator(m_line, m_index + 1) : Iterator(nullptr, 0);
}

JsonLine::Value::Iterator JsonLine::Value::end() const {
    return is(Kind::array) ? Iterator(m_line, node().after) : Iterator(nullptr, 0);
}
