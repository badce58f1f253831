// Parsing and caching of format lists. A list is parsed the first time its
// text is used; later uses find it by text (a small table keyed on the text's
// address answers the common case of a literal used at one call site).
#include <cstring>
#include <functional>
#include <memory>
#include <unordered_map>

#include "common/fmtimpl.h"

namespace zorvel::fmtimpl {
namespace {

// is_transparent lets g_formats.find take a string_view without building a std::string.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// Each Fmt sits behind a unique_ptr, so its address survives a rehash and the pointers returned
// and held in g_recent stay valid.
std::unordered_map<std::string, std::unique_ptr<Fmt>, TextHash, std::equal_to<>> g_formats;

struct Recent {
  const char* p = nullptr;
  std::size_t n = 0;
  const Fmt* f = nullptr;
};
// A slot is chosen by bits of the text's address (see lookup_format).
Recent g_recent[256];

// Relies on the data kinds I, F, E, G and A being first in FmtOp::Kind.
bool is_data(FmtOp::Kind k) { return k <= FmtOp::A; }

// Reads an unsigned number at t[pos]; false when there is none or it exceeds max.
bool number(const std::string& t, std::size_t& pos, int max, int& out) {
  if (pos >= t.size() || t[pos] < '0' || t[pos] > '9') return false;
  long v = 0;
  while (pos < t.size() && t[pos] >= '0' && t[pos] <= '9') {
    v = v * 10 + (t[pos++] - '0');
    // The check after each digit keeps v within max, so the long never overflows; "0" is accepted
    // and callers reject zero where needed.
    if (v > max) return false;
  }
  out = static_cast<int>(v);
  return true;
}

// Builds f from its text; returns an empty string or the reason it failed.
std::string parse(Fmt& f) {
  // Blanks outside literals vanish and letters fold to lower case.
  std::string t;
  t.reserve(f.src.size());
  for (std::size_t i = 0; i < f.src.size(); ++i) {
    const char c = f.src[i];
    if (c == '\'') {
      t += c;
      for (++i; i < f.src.size(); ++i) {
        t += f.src[i];
        if (f.src[i] == '\'') {
          if (i + 1 < f.src.size() && f.src[i + 1] == '\'') {
            t += f.src[++i];
          } else {
            break;
          }
        }
      }
      // Doubled quotes stay doubled in t, and a closing quote is guaranteed here, which the
      // literal loop below relies on.
      if (i >= f.src.size()) return "unclosed literal";
    } else if (c != ' ') {
      t += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
  }
  if (t.empty() || t[0] != '(') return "no opening parenthesis";

  // The previous token decides where a comma is required or allowed.
  enum Last { LPAREN, COMMA, SLASH, ELEM } last = LPAREN;
  // Indices of the open OPEN ops; the check at "(" keeps depth at two or less.
  int stack[2];
  int depth = 0;
  int last_outer_group = -1;
  std::size_t pos = 1;
  bool ended = false;
  while (!ended) {
    if (pos >= t.size()) return "no closing parenthesis";
    const char c = t[pos];
    if (c == ',') {
      if (last != ELEM && last != SLASH) return "misplaced comma";
      last = COMMA;
      ++pos;
      continue;
    }
    if (c == ')') {
      // An empty group "()" is rejected, but an empty list "()" gives just END.
      if (last == COMMA || (last == LPAREN && depth > 0)) return "empty element before \")\"";
      ++pos;
      if (depth == 0) {
        FmtOp op;
        op.kind = FmtOp::END;
        f.ops.push_back(op);
        ended = true;
      } else {
        const int open = stack[--depth];
        FmtOp op;
        op.kind = FmtOp::CLOSE;
        op.link = open;
        f.ops[open].link = static_cast<int>(f.ops.size());
        f.ops.push_back(op);
        last = ELEM;
      }
      continue;
    }
    // Only "/" may follow an element without a comma: "(I4/F8.2)" parses, while "(I4 F8.2)", after
    // blanks vanish, is "comma missing".
    if (c != '/' && last == ELEM) return "comma missing";
    int rep = 1;
    const bool counted = c >= '0' && c <= '9';
    if (counted && (!number(t, pos, MAX_COUNT, rep) || rep == 0)) return "bad repeat count";
    if (pos >= t.size()) return "no closing parenthesis";
    const char k = t[pos++];
    FmtOp op;
    op.rep = static_cast<short>(rep);
    int w = 0, d = 0;
    switch (k) {
      case '/':
        op.kind = FmtOp::SLASH;
        f.ops.push_back(op);
        last = SLASH;
        continue;
      case '(':
        if (depth == 2) return "groups nested more than two deep";
        if (depth == 0) last_outer_group = static_cast<int>(f.ops.size());
        op.kind = FmtOp::OPEN;
        stack[depth++] = static_cast<int>(f.ops.size());
        f.ops.push_back(op);
        last = LPAREN;
        continue;
      case 'x':
        // "2X" becomes w = 2 with rep 1, so the walk skips columns once.
        if (!counted) return "X without a count";
        op.kind = FmtOp::X;
        op.w = static_cast<short>(rep);
        op.rep = 1;
        break;
      case 'i':
        op.kind = FmtOp::I;
        if (!number(t, pos, MAX_WIDTH, w) || w == 0) return "bad width of I";
        op.d = -1;
        if (pos < t.size() && t[pos] == '.') {
          ++pos;
          if (!number(t, pos, MAX_WIDTH, d) || d > w) return "bad minimum digits of I";
          op.d = static_cast<short>(d);
        }
        op.w = static_cast<short>(w);
        break;
      case 'f':
      case 'e':
      case 'g':
        op.kind = k == 'f' ? FmtOp::F : k == 'e' ? FmtOp::E : FmtOp::G;
        if (!number(t, pos, MAX_WIDTH, w) || w == 0) return "bad width of a real field";
        if (pos >= t.size() || t[pos] != '.') return "decimals missing";
        ++pos;
        // F may have zero decimals (F8.0); E and G need at least one.
        if (!number(t, pos, MAX_DECIMALS, d) || (k != 'f' && d == 0)) return "bad decimals";
        op.w = static_cast<short>(w);
        op.d = static_cast<short>(d);
        break;
      case 'a':
        op.kind = FmtOp::A;
        if (pos < t.size() && t[pos] >= '0' && t[pos] <= '9') {
          if (!number(t, pos, MAX_WIDTH, w) || w == 0) return "bad width of A";
          op.w = static_cast<short>(w);
        }
        break;
      case 'b':
        if (counted || pos >= t.size() || t[pos] != 'n') return "unknown element";
        // BN makes no op but counts as an element, so a comma must follow it.
        ++pos;  // every numeric field already reads blanks as nothing
        last = ELEM;
        continue;
      case '\'': {
        if (counted) return "repeat count before a literal";
        op.kind = FmtOp::LIT;
        op.link = static_cast<int>(f.lits.size());
        // The quote closing the literal always exists in t, so the loop ends; "'it''s'" adds
        // "it's" to lits with len 4.
        for (;; ++pos) {
          if (t[pos] == '\'') {
            if (pos + 1 < t.size() && t[pos + 1] == '\'') {
              ++pos;
            } else {
              ++pos;
              break;
            }
          }
          f.lits += t[pos];
        }
        op.len = static_cast<int>(f.lits.size()) - op.link;
        break;
      }
      default:
        return "unknown element";
    }
    f.ops.push_back(op);
    last = ELEM;
  }
  if (pos != t.size()) return "text after the closing parenthesis";

  // Walking resumes at the last outermost group: in "(A,(I4,F8.2))" the ops are A, OPEN, I, F,
  // CLOSE, END, so revert is 1; with no group it is 0, the list's start.
  f.revert = last_outer_group < 0 ? 0 : last_outer_group;
  for (std::size_t i = 0; i < f.ops.size(); ++i) {
    if (!is_data(f.ops[i].kind)) continue;
    f.has_data = true;
    if (static_cast<int>(i) >= f.revert) f.revert_has_data = true;
  }
  return {};
}

}  // namespace

const Fmt* lookup_format(std::string_view text, std::string& why) {
  // A hit needs the same address, the same length and the same bytes as the cached text, so a
  // buffer reused with other contents falls through to the map.
  const std::size_t slot = (reinterpret_cast<std::uintptr_t>(text.data()) >> 3) & 255;
  Recent& r = g_recent[slot];
  if (r.p == text.data() && r.n == text.size() && std::memcmp(r.f->src.data(), text.data(), text.size()) == 0)
    return r.f;
  auto it = g_formats.find(text);
  if (it == g_formats.end()) {
    auto f = std::make_unique<Fmt>();
    f->src = std::string(text);
    why = parse(*f);
    // A list that fails is not cached, so each use parses it again and sets why.
    if (!why.empty()) return nullptr;
    it = g_formats.emplace(f->src, std::move(f)).first;
  }
  r = {text.data(), text.size(), it->second.get()};
  return r.f;
}

}  // namespace zorvel::fmtimpl
