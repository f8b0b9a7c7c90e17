#include "platform/text/InnerText.h"

#include "platform/text/AsciiText.h"

#include <gumbo.h>
#include <malloc.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#ifdef _WIN32
// The Windows C library measures a block under another name (and has no trim).
static std::size_t malloc_usable_size(void* block) {
    return _msize(block);
}
#endif

namespace platform {

namespace {

using namespace std::string_view_literals;

template <std::size_t N>
bool oneOf(std::string_view name, const std::array<std::string_view, N>& set) {
    return std::find(set.begin(), set.end(), name) != set.end();
}

// ---------------------------------------------------------------------------------------------
// Nesting limit. A light scan over the tags that keeps a stack of the elements a parser would
// hold open and drops start tags (with their end tags) that would go deeper than the limit.
// It only has to be close to the parser: below the limit the page passes through unchanged.

constexpr std::array VoidElements{"area"sv,  "base"sv,   "basefont"sv, "bgsound"sv, "br"sv,
                                  "col"sv,   "embed"sv,  "frame"sv,    "hr"sv,      "image"sv,
                                  "img"sv,   "input"sv,  "keygen"sv,   "link"sv,    "meta"sv,
                                  "param"sv, "source"sv, "track"sv,    "wbr"sv};
// Elements that a later sibling of theirs closes, so that they never pile up.
constexpr std::array SelfClosingSiblings{
    "p"sv,  "li"sv, "dt"sv,    "dd"sv,    "option"sv, "optgroup"sv, "tr"sv,
    "td"sv, "th"sv, "tbody"sv, "thead"sv, "tfoot"sv,  "caption"sv,  "colgroup"sv,
    "rb"sv, "rp"sv, "rt"sv,    "rtc"sv,   "html"sv,   "head"sv,     "body"sv};
// Elements whose content is not parsed for tags.
constexpr std::array RawTextElements{"script"sv,   "style"sv,    "xmp"sv,
                                     "iframe"sv,   "noembed"sv,  "noframes"sv,
                                     "noscript"sv, "textarea"sv, "title"sv};
// A second start tag of these closes the first one.
constexpr std::array NotNested{"a"sv, "button"sv, "nobr"sv, "select"sv};
// The parser's formatting elements: kept in a list of their own and reopened by it.
constexpr std::array FormattingElements{"a"sv,      "b"sv,      "big"sv,  "code"sv, "em"sv,
                                        "font"sv,   "i"sv,      "nobr"sv, "s"sv,    "small"sv,
                                        "strike"sv, "strong"sv, "tt"sv,   "u"sv};

bool isTagSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Position of the first occurrence of `needle` (lower case) at or after `from`, ignoring the
// case of ASCII letters; npos when there is none.
std::size_t findIgnoreCase(std::string_view hay, std::string_view needle, std::size_t from) {
    while (from + needle.size() <= hay.size()) {
        const std::size_t at = hay.find('<', from);
        if (at == std::string_view::npos || at + needle.size() > hay.size())
            return std::string_view::npos;
        if (ascii::equalsIgnoreCase(hay.substr(at, needle.size()), needle))
            return at;
        from = at + 1;
    }
    return std::string_view::npos;
}

// A tag that may hide its content (a `hidden` attribute or an inline style), read roughly: a
// tag that does not hide only costs a span.
bool mayHide(std::string_view tag) {
    const std::string lower = ascii::toLower(tag);
    return lower.find("hidden") != std::string::npos || lower.find("style") != std::string::npos;
}

std::string limitNesting(std::string_view html, std::size_t maxDepth) {
    std::string out;
    out.reserve(html.size());
    std::vector<std::string> open;
    std::map<std::string, std::size_t, std::less<>> dropped;
    std::map<std::string, std::size_t, std::less<>> asSpan; // formatting tags read as spans
    std::size_t formatting = 0;                             // formatting start tags kept
    std::size_t foreignFrom = SIZE_MAX; // stack index of an open <svg> or <math>
    std::size_t i = 0;
    const std::size_t n = html.size();

    while (i < n) {
        const std::size_t lt = html.find('<', i);
        if (lt == std::string_view::npos) {
            out.append(html.substr(i));
            break;
        }
        out.append(html.substr(i, lt - i));
        i = lt;
        const std::string_view rest = html.substr(i);
        if (rest.starts_with("<!--")) {
            std::size_t end;
            if (rest.substr(4).starts_with(">"))
                end = 4;
            else if (rest.substr(4).starts_with("->"))
                end = 5;
            else {
                end = rest.find("-->", 4);
                end = end == std::string_view::npos ? rest.size() : end + 2;
            }
            const std::size_t len = std::min(end + 1, rest.size());
            out.append(rest.substr(0, len));
            i += len;
            continue;
        }
        if (rest.size() > 1 && (rest[1] == '!' || rest[1] == '?')) {
            const std::size_t end = rest.find('>');
            const std::size_t len = end == std::string_view::npos ? rest.size() : end + 1;
            out.append(rest.substr(0, len));
            i += len;
            continue;
        }
        const bool endTag = rest.size() > 1 && rest[1] == '/';
        std::size_t j = endTag ? 2 : 1;
        if (j >= rest.size() || !ascii::isAlpha(rest[j])) {
            out.push_back('<');
            ++i;
            continue;
        }
        std::size_t nameEnd = j;
        while (nameEnd < rest.size() && !isTagSpace(rest[nameEnd]) && rest[nameEnd] != '/' &&
               rest[nameEnd] != '>')
            ++nameEnd;
        std::string name = ascii::toLower(rest.substr(j, nameEnd - j));
        // End of the tag: '>' outside a quoted attribute value.
        std::size_t k = nameEnd;
        bool afterEquals = false;
        while (k < rest.size() && rest[k] != '>') {
            const char c = rest[k];
            if ((c == '"' || c == '\'') && afterEquals) {
                const std::size_t close = rest.find(c, k + 1);
                k = close == std::string_view::npos ? rest.size() : close + 1;
                afterEquals = false;
                continue;
            }
            if (c == '=')
                afterEquals = true;
            else if (!isTagSpace(c))
                afterEquals = false;
            ++k;
        }
        const std::size_t tagLen = std::min(k + 1, rest.size());
        std::string_view tag = rest.substr(0, tagLen);
        std::string spanTag; // the tag rewritten as a span
        const bool selfClosing = k < rest.size() && k > 0 && rest[k - 1] == '/';
        i += tagLen;
        const bool foreign = foreignFrom != SIZE_MAX;

        if (endTag) {
            if (oneOf(name, VoidElements) || oneOf(name, SelfClosingSiblings)) {
                out.append(tag);
                continue;
            }
            if (auto d = dropped.find(name); d != dropped.end() && d->second > 0) {
                --d->second;
                continue;
            }
            if (auto s = asSpan.find(name); s != asSpan.end() && s->second > 0) {
                --s->second;
                name = "span";
                tag = "</span>";
            }
            const auto at = std::find(open.rbegin(), open.rend(), name);
            if (at != open.rend()) {
                open.resize(std::size_t(open.rend() - at) - 1);
                if (open.size() <= foreignFrom)
                    foreignFrom = SIZE_MAX;
            }
            out.append(tag);
            continue;
        }

        if (!foreign && name == "plaintext") {
            out.append(tag);
            out.append(html.substr(i));
            break;
        }
        if (!foreign && oneOf(name, RawTextElements)) {
            out.append(tag);
            const std::size_t close = findIgnoreCase(html, "</" + name, i);
            const std::size_t stop = close == std::string_view::npos ? n : close;
            out.append(html.substr(i, stop - i));
            i = stop;
            continue;
        }
        // Counted wherever they stand: inside svg or math they end the foreign content.
        if (oneOf(name, FormattingElements)) {
            if (formatting >= MaxFormattingTags) {
                if (!mayHide(tag)) {
                    ++dropped[name];
                    continue;
                }
                ++asSpan[name];
                spanTag = "<span" + std::string(tag.substr(1 + name.size()));
                tag = spanTag;
                name = "span";
            } else {
                ++formatting;
            }
        }
        if (oneOf(name, VoidElements) || oneOf(name, SelfClosingSiblings) ||
            (foreign && selfClosing)) {
            out.append(tag);
            continue;
        }
        if (name == "form" && std::find(open.begin(), open.end(), name) != open.end()) {
            out.append(tag); // the parser ignores a form inside a form
            continue;
        }
        if (oneOf(name, NotNested)) {
            const auto at = std::find(open.rbegin(), open.rend(), name);
            if (at != open.rend())
                open.resize(std::size_t(open.rend() - at) - 1);
        }
        if (open.size() >= maxDepth) {
            ++dropped[name];
            continue;
        }
        if (!foreign && (name == "svg" || name == "math"))
            foreignFrom = open.size();
        open.push_back(name);
        out.append(tag);
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Rendering the text.

// Collects the text of the boxes in document order, as the browser lays it out.
class TextCollector {
public:
    // A block or cell edge: collapsible spaces before and after it go.
    void edge() {
        pendingSpace_ = false;
        lineStart_ = true;
    }
    // A required line break count (1 around blocks, 2 around paragraphs).
    void lineBreaks(int count) {
        edge();
        pendingBreaks_ = std::max(pendingBreaks_, count);
    }
    // Text that is kept as it is (preserved white space, tabs between cells, breaks).
    void preserved(std::string_view s) {
        if (s.empty())
            return;
        if (pendingSpace_ && s.front() != '\n')
            put(" ");
        pendingSpace_ = false;
        // The parser turns the source's carriage returns into line feeds, so one here came from
        // a character reference; a browser renders it as a space, not as a line break.
        if (s.find('\r') != std::string_view::npos) {
            std::string spaced(s);
            std::replace(spaced.begin(), spaced.end(), '\r', ' ');
            put(spaced);
        } else {
            put(s);
        }
        lineStart_ = s.back() == '\n';
    }
    // Text whose runs of white space collapse to one space.
    void collapsible(std::string_view s) {
        std::size_t i = 0;
        while (i < s.size()) {
            if (isTagSpace(s[i])) {
                if (!lineStart_)
                    pendingSpace_ = true;
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j < s.size() && !isTagSpace(s[j]))
                ++j;
            if (pendingSpace_)
                put(" ");
            pendingSpace_ = false;
            put(s.substr(i, j - i));
            lineStart_ = false;
            i = j;
        }
    }
    std::string take() { return std::move(out_); }

private:
    void put(std::string_view s) {
        if (pendingBreaks_ > 0 && started_)
            out_.append(std::size_t(pendingBreaks_), '\n');
        pendingBreaks_ = 0;
        out_.append(s);
        started_ = true;
    }

    std::string out_;
    int pendingBreaks_ = 0;
    bool started_ = false; // breaks before the first text are dropped
    bool lineStart_ = true;
    bool pendingSpace_ = false;
};

bool isHtml(const GumboNode* n) {
    return n->type == GUMBO_NODE_ELEMENT && n->v.element.tag_namespace == GUMBO_NAMESPACE_HTML;
}

GumboTag tagOf(const GumboNode* n) {
    return n->type == GUMBO_NODE_ELEMENT ? n->v.element.tag : GUMBO_TAG_UNKNOWN;
}

// An inline style that says display: none.
bool styleHides(const char* style) {
    std::string s;
    for (const char* p = style; *p; ++p)
        if (!isTagSpace(*p))
            s.push_back(ascii::toLower(*p));
    std::size_t from = 0;
    while (from <= s.size()) {
        std::size_t end = s.find(';', from);
        if (end == std::string::npos)
            end = s.size();
        const std::string_view decl = std::string_view(s).substr(from, end - from);
        if (decl.starts_with("display:none"))
            return true;
        from = end + 1;
    }
    return false;
}

bool rendered(const GumboNode* n) {
    if (n->type == GUMBO_NODE_TEMPLATE || n->type == GUMBO_NODE_COMMENT)
        return false;
    if (n->type != GUMBO_NODE_ELEMENT)
        return true;
    switch (n->v.element.tag) {
    case GUMBO_TAG_HEAD:
    case GUMBO_TAG_TITLE:
    case GUMBO_TAG_META:
    case GUMBO_TAG_LINK:
    case GUMBO_TAG_BASE:
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_STYLE:
    case GUMBO_TAG_TEMPLATE:
    case GUMBO_TAG_NOSCRIPT:
    case GUMBO_TAG_NOEMBED:
    case GUMBO_TAG_NOFRAMES:
    case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_TEXTAREA:
    case GUMBO_TAG_SELECT:
    case GUMBO_TAG_DATALIST:
    case GUMBO_TAG_INPUT:
    case GUMBO_TAG_PARAM:
    case GUMBO_TAG_SOURCE:
    case GUMBO_TAG_TRACK:
    case GUMBO_TAG_AREA:
    case GUMBO_TAG_CANVAS:
    case GUMBO_TAG_VIDEO:
    case GUMBO_TAG_AUDIO:
    case GUMBO_TAG_OBJECT:
    case GUMBO_TAG_EMBED:
    case GUMBO_TAG_RP:
        return false;
    default:
        break;
    }
    const GumboVector* attrs = &n->v.element.attributes;
    if (gumbo_get_attribute(attrs, "hidden"))
        return false;
    if (const GumboAttribute* style = gumbo_get_attribute(attrs, "style"))
        return !styleHides(style->value);
    return true;
}

enum class Box { Inline, Block, Paragraph, Row, Cell, Caption };

Box boxOf(const GumboNode* n) {
    if (!isHtml(n))
        return Box::Inline;
    switch (n->v.element.tag) {
    case GUMBO_TAG_P:
        return Box::Paragraph;
    case GUMBO_TAG_TR:
        return Box::Row;
    case GUMBO_TAG_TD:
    case GUMBO_TAG_TH:
        return Box::Cell;
    case GUMBO_TAG_CAPTION:
        return Box::Caption;
    case GUMBO_TAG_HTML:
    case GUMBO_TAG_BODY:
    case GUMBO_TAG_ADDRESS:
    case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_ASIDE:
    case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_CENTER:
    case GUMBO_TAG_DD:
    case GUMBO_TAG_DETAILS:
    case GUMBO_TAG_DIR:
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_DL:
    case GUMBO_TAG_DT:
    case GUMBO_TAG_FIELDSET:
    case GUMBO_TAG_FIGCAPTION:
    case GUMBO_TAG_FIGURE:
    case GUMBO_TAG_FOOTER:
    case GUMBO_TAG_FORM:
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
    case GUMBO_TAG_H5:
    case GUMBO_TAG_H6:
    case GUMBO_TAG_HEADER:
    case GUMBO_TAG_HGROUP:
    case GUMBO_TAG_HR:
    case GUMBO_TAG_LEGEND:
    case GUMBO_TAG_LI:
    case GUMBO_TAG_LISTING:
    case GUMBO_TAG_MAIN:
    case GUMBO_TAG_MENU:
    case GUMBO_TAG_NAV:
    case GUMBO_TAG_OL:
    case GUMBO_TAG_PLAINTEXT:
    case GUMBO_TAG_PRE:
    case GUMBO_TAG_SECTION:
    case GUMBO_TAG_SUMMARY:
    case GUMBO_TAG_TABLE:
    case GUMBO_TAG_UL:
    case GUMBO_TAG_XMP:
        return Box::Block;
    default:
        return Box::Inline;
    }
}

bool keepsWhiteSpace(const GumboNode* n) {
    if (!isHtml(n))
        return false;
    const GumboTag t = n->v.element.tag;
    return t == GUMBO_TAG_PRE || t == GUMBO_TAG_LISTING || t == GUMBO_TAG_XMP ||
           t == GUMBO_TAG_PLAINTEXT;
}

const GumboVector& childrenOf(const GumboNode* n) {
    return n->type == GUMBO_NODE_DOCUMENT ? n->v.document.children : n->v.element.children;
}

// The last rendered child of `parent` that is one of `tags`, or null.
const GumboNode* lastRenderedChild(const GumboNode* parent, std::initializer_list<GumboTag> tags) {
    const GumboVector& c = childrenOf(parent);
    for (unsigned i = c.length; i-- > 0;) {
        const auto* child = static_cast<const GumboNode*>(c.data[i]);
        if (child->type == GUMBO_NODE_ELEMENT &&
            std::find(tags.begin(), tags.end(), tagOf(child)) != tags.end() && rendered(child))
            return child;
    }
    return nullptr;
}

// The last rendered row of a table, looking into its row groups.
const GumboNode* lastRowOf(const GumboNode* table) {
    const GumboVector& c = table->v.element.children;
    for (unsigned i = c.length; i-- > 0;) {
        const auto* child = static_cast<const GumboNode*>(c.data[i]);
        if (child->type != GUMBO_NODE_ELEMENT || !rendered(child))
            continue;
        const GumboTag t = tagOf(child);
        if (t == GUMBO_TAG_TR)
            return child;
        if (t == GUMBO_TAG_TBODY || t == GUMBO_TAG_THEAD || t == GUMBO_TAG_TFOOT)
            if (const GumboNode* row = lastRenderedChild(child, {GUMBO_TAG_TR}))
                return row;
    }
    return nullptr;
}

struct Frame {
    const GumboNode* node;
    unsigned next = 0; // index of the next child to visit
    Box box = Box::Inline;
    bool pre = false;
};

std::string collectText(const GumboNode* body) {
    TextCollector text;
    std::vector<Frame> stack;
    std::vector<const GumboNode*> lastRow;  // per open table
    std::vector<const GumboNode*> lastCell; // per open row

    // Blocks and captions stand on lines of their own; paragraphs also keep a blank line around.
    auto blockBreaks = [&](Box box) {
        if (box == Box::Block || box == Box::Caption)
            text.lineBreaks(1);
        else if (box == Box::Paragraph)
            text.lineBreaks(2);
    };
    auto enter = [&](const GumboNode* n, bool pre) {
        if (n->type != GUMBO_NODE_ELEMENT) {
            if (pre)
                text.preserved(n->v.text.text);
            else
                text.collapsible(n->v.text.text);
            return;
        }
        if (isHtml(n) && n->v.element.tag == GUMBO_TAG_BR) {
            text.preserved("\n");
            return;
        }
        Frame f{n, 0, boxOf(n), pre || keepsWhiteSpace(n)};
        blockBreaks(f.box);
        switch (f.box) {
        case Box::Row:
            lastCell.push_back(lastRenderedChild(n, {GUMBO_TAG_TD, GUMBO_TAG_TH}));
            text.edge();
            break;
        case Box::Cell:
            text.edge();
            break;
        default: // the breaks above are all that blocks and paragraphs need
            break;
        }
        if (isHtml(n) && n->v.element.tag == GUMBO_TAG_TABLE)
            lastRow.push_back(lastRowOf(n));
        stack.push_back(f);
    };
    auto leave = [&](const Frame& f) {
        const GumboNode* n = f.node;
        if (isHtml(n) && n->v.element.tag == GUMBO_TAG_TABLE && !lastRow.empty())
            lastRow.pop_back();
        blockBreaks(f.box);
        switch (f.box) {
        case Box::Cell:
            text.edge();
            if (!lastCell.empty() && lastCell.back() != n)
                text.preserved("\t");
            break;
        case Box::Row:
            text.edge();
            if (!lastCell.empty())
                lastCell.pop_back();
            if (!lastRow.empty() && lastRow.back() != n)
                text.preserved("\n");
            break;
        default: // the breaks above are all that blocks and paragraphs need
            break;
        }
    };

    enter(body, false);
    while (!stack.empty()) {
        Frame& top = stack.back();
        const GumboVector& children = top.node->v.element.children;
        if (top.next >= children.length) {
            const Frame done = top;
            stack.pop_back();
            leave(done);
            continue;
        }
        const auto* child = static_cast<const GumboNode*>(children.data[top.next++]);
        if (rendered(child))
            enter(child, top.pre);
    }
    return text.take();
}

// The parser keeps a numeric character reference's value in a 32-bit int without an overflow
// check: a value past 0x7FFFFFFF comes out as a stray byte that is not UTF-8, or swallows the
// text after it. Browsers read every value past U+10FFFF as U+FFFD, so such references are
// written that way before parsing.
std::string boundCharacterReferences(std::string_view html) {
    std::string out;
    out.reserve(html.size());
    std::size_t i = 0;
    while (i < html.size()) {
        const std::size_t amp = html.find("&#", i);
        if (amp == std::string_view::npos) {
            out.append(html.substr(i));
            break;
        }
        out.append(html.substr(i, amp - i));
        std::size_t p = amp + 2;
        const bool hex = p < html.size() && (html[p] == 'x' || html[p] == 'X');
        p += hex;
        std::size_t q = p;
        while (q < html.size() && (hex ? ascii::isHexDigit(html[q]) : ascii::isDigit(html[q])))
            ++q;
        std::string_view digits = html.substr(p, q - p);
        while (digits.size() > 1 && digits.front() == '0')
            digits.remove_prefix(1);
        bool tooLarge = digits.size() > 8;
        if (!tooLarge && !digits.empty())
            tooLarge = std::stoull(std::string(digits), nullptr, hex ? 16 : 10) > 0x10FFFF;
        if (tooLarge)
            out += "&#65533"; // decimal: what follows cannot extend it
        else
            out.append(html.substr(amp, q - amp));
        i = q;
    }
    return out;
}

// The parser's memory, counted. The parser cannot be stopped from outside and never checks an
// allocation, so when its budget is spent (or the parse is cancelled) the allocation jumps
// straight back to where the parse began, and every block it still held is released here.
// The parser is plain C: the jump passes no destructor.
class ParserMemory {
public:
    explicit ParserMemory(const ParseLimits& limits) : limits_(limits) {}
    ParserMemory(const ParserMemory&) = delete;
    ParserMemory& operator=(const ParserMemory&) = delete;
    ~ParserMemory() { releaseAll(); }

    GumboOptions options() {
        GumboOptions o = kGumboDefaultOptions;
        o.max_errors = 0; // nobody reads them
        o.allocator = &ParserMemory::allocate;
        o.deallocator = &ParserMemory::deallocate;
        o.userdata = this;
        return o;
    }
    // The parse, or null when it was abandoned.
    GumboOutput* parse(const GumboOptions& options, const std::string& source) {
        if (setjmp(escape_) != 0)
            return nullptr;
        return gumbo_parse_with_options(&options, source.data(), source.size());
    }
    void releaseAll() {
        while (head_) {
            Block* b = head_;
            head_ = b->next;
            std::free(b);
        }
        used_ = 0;
    }
    std::size_t peak() const { return peak_; }

private:
    struct alignas(std::max_align_t) Block {
        Block* prev;
        Block* next;
    };

    static void* allocate(void* self, std::size_t size) {
        auto* m = static_cast<ParserMemory*>(self);
        const std::size_t need = sizeof(Block) + size;
        if (need > m->limits_.maxParserBytes - std::min(m->used_, m->limits_.maxParserBytes) ||
            (m->limits_.cancel && m->limits_.cancel->load(std::memory_order_relaxed)))
            std::longjmp(m->escape_, 1);
        auto* b = static_cast<Block*>(std::malloc(need));
        if (!b)
            std::longjmp(m->escape_, 1);
        b->prev = nullptr;
        b->next = m->head_;
        if (m->head_)
            m->head_->prev = b;
        m->head_ = b;
        m->used_ += malloc_usable_size(b);
        m->peak_ = std::max(m->peak_, m->used_);
        return b + 1;
    }
    static void deallocate(void* self, void* p) {
        if (!p)
            return;
        auto* m = static_cast<ParserMemory*>(self);
        Block* b = static_cast<Block*>(p) - 1;
        (b->prev ? b->prev->next : m->head_) = b->next;
        if (b->next)
            b->next->prev = b->prev;
        m->used_ -= malloc_usable_size(b);
        std::free(b);
    }

    ParseLimits limits_;
    std::jmp_buf escape_;
    Block* head_ = nullptr;
    std::size_t used_ = 0;
    std::size_t peak_ = 0;
};

// The text as valid UTF-8: any byte that does not start a well-formed sequence (RFC 3629: no
// overlong forms, no surrogates, nothing past U+10FFFF) becomes U+FFFD. The parser repairs the
// page's own bytes, but not every path through it keeps them whole; whoever reads the text
// (the Event Log, a box, the status line) gets well-formed text whatever the page was.
std::string wellFormedUtf8(std::string text) {
    auto sequenceLength = [&](std::size_t i) -> std::size_t {
        const auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
        const unsigned char c = b(i);
        if (c < 0x80)
            return 1;
        std::size_t len;
        unsigned char lo = 0x80, hi = 0xBF; // range of the second byte
        if (c >= 0xC2 && c <= 0xDF)
            len = 2;
        else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            lo = c == 0xE0 ? 0xA0 : 0x80;
            hi = c == 0xED ? 0x9F : 0xBF;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            lo = c == 0xF0 ? 0x90 : 0x80;
            hi = c == 0xF4 ? 0x8F : 0xBF;
        } else
            return 0;
        if (i + len > text.size() || b(i + 1) < lo || b(i + 1) > hi)
            return 0;
        for (std::size_t k = 2; k < len; ++k)
            if (b(i + k) < 0x80 || b(i + k) > 0xBF)
                return 0;
        return len;
    };
    std::size_t i = 0;
    while (i < text.size() && sequenceLength(i) == 1)
        ++i;
    if (i == text.size())
        return text; // plain ASCII, the usual page
    std::string out(text, 0, i);
    while (i < text.size()) {
        const std::size_t len = sequenceLength(i);
        if (len == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(text, i, len);
            i += len;
        }
    }
    return out;
}

} // namespace

std::optional<std::string> bodyInnerText(std::string_view html, const ParseLimits& limits) {
    const std::string source = limitNesting(boundCharacterReferences(html), MaxHtmlNesting);
    // An ordinary page needs well under this much parser memory per byte of source; a page
    // that needs more is built to make the parser copy and costs work in proportion.
    ParseLimits bounded = limits;
    bounded.maxParserBytes =
        std::min(limits.maxParserBytes,
                 std::max<std::size_t>(4u << 20, ParserBytesPerSourceByte * html.size()));
    ParserMemory memory(bounded);
    const GumboOptions options = memory.options();
    GumboOutput* doc = memory.parse(options, source);
    std::optional<std::string> text;
    if (doc && doc->root) {
        const GumboVector& top = doc->root->v.element.children;
        for (unsigned i = 0; i < top.length; ++i) {
            const auto* body = static_cast<const GumboNode*>(top.data[i]);
            if (tagOf(body) == GUMBO_TAG_BODY) {
                text = rendered(body) ? wellFormedUtf8(collectText(body)) : std::string();
                break;
            }
        }
    }
    if (doc)
        gumbo_destroy_output(&options, doc);
    memory.releaseAll();
    // Freed blocks would stay with the allocator; a big parse gives its pages back.
#ifdef __GLIBC__
    if (memory.peak() > (4u << 20))
        malloc_trim(0);
#endif
    return text;
}

} // namespace platform
