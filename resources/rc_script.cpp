/*
 * Turns the text of a resource script into the dialogs and pointers of one program. parseScript
 * lexes line by line, joins continued lines into one token list and passes each whole statement
 * that lies in a taken #if branch to a Statement cursor, which parseDialog and parseControl move
 * forward clause by clause. A dialog stays open, collecting its controls, until END moves it into
 * the script. Style and parameter clauses are kept as expression text, not as numbers. The first
 * fault ends the parse with a SourceError. References from icon statics to pointers are checked
 * last, because a POINTER may come after the dialog that uses it.
 */
#include "resources/rc_script.h"

#include <map>
#include <optional>
#include <sstream>

#include "resources/rc_error.h"
#include "resources/rc_lexer.h"
#include "resources/rc_names.h"

namespace volsum::resources::rc {
namespace {

// The tokens of one statement (a line and its continuations) and a cursor over them.
class Statement {
 public:
  // `tokens` must not be empty: line() reads the first token and fail() may read the last.
  Statement(std::vector<Token> tokens, const std::string& file)
      : tokens_(std::move(tokens)), file_(file) {}

  // Reports the line of the token under the cursor, so a fault on a continuation line gets that
  // line's number; past the end it takes the last token's line. Checks therefore run before the
  // cursor moves on.
  [[noreturn]] void fail(const std::string& message) const {
    const int line = pos_ < tokens_.size() ? tokens_[pos_].line : tokens_.back().line;
    throw SourceError(file_, line, message);
  }
  /// Faults of the statement as a whole (a missing field) belong to its first line.
  [[noreturn]] void failAtStart(const std::string& message) const {
    throw SourceError(file_, line(), message);
  }
  bool atEnd() const { return pos_ >= tokens_.size(); }
  // Has no bounds check of its own; callers test atEnd() first.
  const Token& peek() const { return tokens_[pos_]; }
  int line() const { return tokens_.front().line; }

  // The cursor moves only on a match, so a failure still points at the offending token. The
  // returned reference stays valid because tokens_ is not changed after construction.
  const Token& next(TokenKind kind, const std::string& what) {
    if (atEnd() || peek().kind != kind) fail("missing " + what);
    return tokens_[pos_++];
  }
  // The optional counterpart of next(): a token of another kind is left in place for the caller to
  // judge.
  bool accept(TokenKind kind) {
    if (atEnd() || peek().kind != kind) return false;
    ++pos_;
    return true;
  }

  // Both bounds are inclusive. A word in the number's place, such as 12x, is reported as a bad
  // number and not as a missing field.
  long number(const std::string& what, long low, long high) {
    if (!atEnd() && peek().kind == TokenKind::Word) fail("bad number '" + peek().text + "'");
    const Token& t = next(TokenKind::Number, what);
    long value = 0;
    // Seven characters hold every value in the ranges used here (-32768 takes six) and keep
    // std::stol from overflowing. Longer text is refused as out of range without being converted.
    bool tooLong = t.text.size() > 7;
    if (!tooLong) value = std::stol(t.text);
    if (tooLong || value < low || value > high) {
      // Steps back onto the number, so that the fault is reported at its line and not at that of
      // the token after it.
      --pos_;
      fail(what + " " + t.text + " is out of range " + std::to_string(low) + ".." +
           std::to_string(high));
    }
    return value;
  }

  // x,y or cx,cy
  std::pair<int, int> pair(const std::string& what, long low, long high) {
    const auto a = static_cast<int>(number(what, low, high));
    next(TokenKind::Comma, "',' in " + what);
    const auto b = static_cast<int>(number(what, low, high));
    return {a, b};
  }

  // NAME | NAME ...; every name must be known and of one of the allowed kinds.
  std::string styleExpr(const std::string& clause, const std::vector<NameKind>& allowed,
                        const std::string& owner) {
    // The loop runs at least once, so the result is never empty, and a trailing '|' fails as a
    // missing style name. The names go back as text: WS_VISIBLE|FS_DLGBORDER becomes "WS_VISIBLE |
    // FS_DLGBORDER".
    std::string expr;
    do {
      if (atEnd() || peek().kind != TokenKind::Word) fail("missing style name in " + clause);
      const std::string& name = peek().text;
      const auto kind = nameKind(name);
      if (!kind) fail("unknown style name " + name);
      bool fits = false;
      for (NameKind k : allowed) fits = fits || k == *kind;
      if (!fits) fail(name + " is not a " + clause + " name of " + owner);
      expr += expr.empty() ? name : " | " + name;
      // Moves on only after all checks, so a refused name is reported at its own line.
      ++pos_;
    } while (accept(TokenKind::Bar));
    return expr;
  }

  // Builds the text of a call; the name's kind decides which value must follow. PP_FOREGROUNDCOLOR
  // RGB 204,0,0 gives presParamRgb(PP_FOREGROUNDCOLOR, 204, 0, 0).
  std::string presParamExpr() {
    if (atEnd() || peek().kind != TokenKind::Word) fail("missing presentation parameter name");
    const std::string name = peek().text;
    const auto kind = nameKind(name);
    if (!kind || (*kind != NameKind::ColorParam && *kind != NameKind::TextParam)) {
      fail("unknown presentation parameter " + name);
    }
    ++pos_;
    if (*kind == NameKind::TextParam) {
      if (atEnd() || peek().kind != TokenKind::String) fail(name + " takes a text in quotes");
      return "presParamText(" + name + ", " + quote(tokens_[pos_++].text) + ")";
    }
    if (atEnd() || peek().kind != TokenKind::Word || peek().text != "RGB") {
      fail(name + " takes a colour: RGB red,green,blue");
    }
    ++pos_;
    const long r = number("red", 0, 255);
    next(TokenKind::Comma, "',' in RGB");
    const long g = number("green", 0, 255);
    next(TokenKind::Comma, "',' in RGB");
    const long b = number("blue", 0, 255);
    return "presParamRgb(" + name + ", " + std::to_string(r) + ", " + std::to_string(g) + ", " +
           std::to_string(b) + ")";
  }

  // Makes a C++ string literal of the text. Only quotes and backslashes are escaped: a\b becomes
  // "a\\b".
  static std::string quote(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
      if (c == '"' || c == '\\') out.push_back('\\');
      out.push_back(c);
    }
    return out + "\"";
  }

  // The next clause keyword, or nullopt at the end; refuses a word not in `known`.
  std::optional<std::string> clause(const std::vector<std::string>& known,
                                    const std::string& owner) {
    // The end of the statement is the normal way out of the callers' clause loops.
    if (atEnd()) return std::nullopt;
    if (peek().kind != TokenKind::Word) fail("unexpected '" + peek().text + "' in " + owner);
    for (const std::string& k : known) {
      if (peek().text == k) return tokens_[pos_++].text;
    }
    fail("unknown keyword " + peek().text + " in " + owner);
  }

 private:
  std::vector<Token> tokens_;
  std::string file_;
  // Index of the next unread token; equals the token count when the statement is used up.
  std::size_t pos_ = 0;
};

// Clauses seen once each; `require` names the missing one.
class Clauses {
 public:
  // Keeps a reference to the statement, which must outlive this object.
  Clauses(Statement& s, std::string owner) : s_(s), owner_(std::move(owner)) {}
  void see(const std::string& name, bool repeatable = false) {
    if (!repeatable && seen_.count(name) != 0) s_.fail(name + " given twice in " + owner_);
    seen_[name] = true;
  }
  // Call it after the clause loop. The names are tested in the order given, so the first absent
  // one is reported.
  void require(const std::vector<std::string>& names) const {
    for (const std::string& n : names) {
      if (seen_.count(n) == 0) s_.failAtStart("missing field " + n + " in " + owner_);
    }
  }

 private:
  Statement& s_;
  std::string owner_;
  // Only the presence of a key counts; the stored value is always true.
  std::map<std::string, bool> seen_;
};

constexpr long kMaxUshort = 65535;
constexpr long kMinShort = -32768;
constexpr long kMaxShort = 32767;

// Expects the DIALOG keyword to be consumed already. Id and title come first in fixed order, the
// clauses after them in any order.
Dialog parseDialog(Statement& s) {
  Dialog d;
  d.line = s.line();
  d.id = static_cast<unsigned>(s.number("dialog id", 1, kMaxUshort));
  const std::string owner = "DIALOG " + std::to_string(d.id);
  d.title = s.next(TokenKind::String, "title in quotes after " + owner).text;
  Clauses seen(s, owner);
  while (auto c =
             s.clause({"AT", "SIZE", "STYLE", "FLAGS", "CODEPAGE", "FOCUS", "PRESPARAM"}, owner)) {
    // Only PRESPARAM may be repeated; its expressions are collected in script order.
    seen.see(*c, *c == "PRESPARAM");
    if (*c == "AT") {
      // A position may be negative, a size may not.
      std::tie(d.x, d.y) = s.pair("position", kMinShort, kMaxShort);
    } else if (*c == "SIZE") {
      std::tie(d.cx, d.cy) = s.pair("size", 0, kMaxShort);
    } else if (*c == "STYLE") {
      d.styleExpr =
          s.styleExpr("STYLE", {NameKind::WindowStyle, NameKind::FrameStyle}, "a dialog frame");
    } else if (*c == "FLAGS") {
      d.flagsExpr = s.styleExpr("FLAGS", {NameKind::FrameFlag}, "a dialog frame");
    } else if (*c == "CODEPAGE") {
      d.codePage = static_cast<unsigned>(s.number("code page", 0, kMaxUshort));
      // Texts are checked to be ASCII, which reads the same in code page 850 only.
      if (d.codePage != 850) s.fail("code page " + std::to_string(d.codePage) + " is not 850");
    } else if (*c == "FOCUS") {
      d.focusId = static_cast<unsigned>(s.number("focus id", 0, kMaxUshort));
    } else {
      // clause() returns only names from its list, so this is PRESPARAM. A keyword added to the
      // list needs a branch above this one.
      d.presParamExprs.push_back(s.presParamExpr());
    }
  }
  seen.require({"AT", "SIZE", "STYLE", "CODEPAGE"});
  // Without a FLAGS clause the text must still be a valid expression, hence "0".
  if (d.flagsExpr.empty()) d.flagsExpr = "0";
  return d;
}

// Expects the CONTROL keyword to be consumed already. A control id may be 0, while dialog ids
// start at 1.
Control parseControl(Statement& s) {
  Control c;
  c.line = s.line();
  c.id = static_cast<unsigned>(s.number("control id", 0, kMaxUshort));
  const std::string owner = "CONTROL " + std::to_string(c.id);
  if (s.atEnd() || s.peek().kind != TokenKind::Word) s.fail("missing class after " + owner);
  c.classExpr = s.peek().text;
  // An unknown name yields nullopt, which is unequal to WindowClass too, so one test refuses both
  // unknown names and known names that are no class.
  if (nameKind(c.classExpr) != NameKind::WindowClass) {
    s.fail("unknown window class " + c.classExpr);
  }
  s.next(TokenKind::Word, "class");
  c.text = s.next(TokenKind::String, "text in quotes after " + owner + " " + c.classExpr).text;
  const auto own = classStyleKind(c.classExpr);
  // WS_ names fit every class; the class adds its own kind if it has one. A WC_BUTTON thus takes
  // WS_ and BS_ names but no SS_ name.
  std::vector<NameKind> allowed = {NameKind::WindowStyle};
  if (own) allowed.push_back(*own);
  Clauses seen(s, owner);
  while (auto k = s.clause({"AT", "SIZE", "STYLE", "PRESPARAM", "SLIDERDATA"}, owner)) {
    seen.see(*k, *k == "PRESPARAM");
    if (*k == "AT") {
      std::tie(c.x, c.y) = s.pair("position", kMinShort, kMaxShort);
    } else if (*k == "SIZE") {
      std::tie(c.cx, c.cy) = s.pair("size", 0, kMaxShort);
    } else if (*k == "STYLE") {
      c.styleExpr = s.styleExpr("STYLE", allowed, "a " + c.classExpr + " control");
    } else if (*k == "PRESPARAM") {
      c.presParamExprs.push_back(s.presParamExpr());
    } else {
      if (c.classExpr != "WC_SLIDER") s.fail("SLIDERDATA belongs to a WC_SLIDER control");
      std::string args;
      // Reads two or four numbers. No comma after the second ends the list, but after the first or
      // third it is a fault: "101,0" gives sliderControlData(101, 0), while "101,0,5" is refused.
      for (int i = 0; i < 4; ++i) {
        if (i > 0 && !s.accept(TokenKind::Comma)) {
          if (i == 2) break;
          s.fail("missing ',' in SLIDERDATA (increments,spacing[,increments,spacing])");
        }
        const char* what = i % 2 == 0 ? "increments" : "spacing";
        args += (i > 0 ? ", " : "") + std::to_string(s.number(what, 0, kMaxUshort));
      }
      c.controlDataExpr = "sliderControlData(" + args + ")";
    }
  }
  seen.require({"AT", "SIZE", "STYLE"});
  return c;
}

// One entry for each #if still open, the innermost last.
struct Condition {
  int line = 0;
  bool active = false;        // this branch is taken
  bool parentActive = false;  // the enclosing part is taken
  // Set by #else, so that a second one can be refused.
  bool inElse = false;
};

}  // namespace

// The comparison is exact, including case. parseScript applies it to the names in #if lines, not
// to its own `program` argument.
bool isKnownProgram(const std::string& program) {
  return program == "VOLSUM" || program == "VOLSUM16";
}

Script parseScript(const std::string& content, const std::string& file, const std::string& program,
                   const IconLoader& loadIcon) {
  Script script;
  std::vector<Condition> conditions;
  std::optional<Dialog> open;
  // Id to line of definition. Only statements in taken parts are entered, so both branches of an
  // #if may define the same id.
  std::map<unsigned, int> dialogLines, pointerLines;
  std::vector<Token> pending;  // a statement continued over several lines

  auto active = [&] { return conditions.empty() || conditions.back().active; };

  auto directive = [&](const std::vector<Token>& t) {
    const Token& d = t.front();
    auto fail = [&](const std::string& m) { throw SourceError(file, d.line, m); };
    if (d.text == "if") {
      // The size is tested first, which makes the accesses to t[1] to t[3] valid.
      if (t.size() != 4 || t[1].kind != TokenKind::Word || t[1].text != "PROGRAM" ||
          (t[2].kind != TokenKind::Equal && t[2].kind != TokenKind::NotEqual) ||
          t[3].kind != TokenKind::Word) {
        fail("#if takes PROGRAM == NAME or PROGRAM != NAME");
      }
      if (!isKnownProgram(t[3].text)) fail("unknown program " + t[3].text);
      const bool equal = t[3].text == program;
      // A branch inside an untaken part is never active, whatever its own test says. For program
      // VOLSUM, "PROGRAM != VOLSUM16" has equal false and is taken if the enclosing part is.
      conditions.push_back(
          {d.line, active() && (t[2].kind == TokenKind::Equal ? equal : !equal), active(), false});
    } else if (d.text == "else" || d.text == "endif") {
      if (t.size() != 1) fail("unexpected text after #" + d.text);
      if (conditions.empty()) fail("#" + d.text + " without #if");
      if (d.text == "endif") {
        conditions.pop_back();
      } else {
        Condition& c = conditions.back();
        if (c.inElse) fail("second #else of the #if in line " + std::to_string(c.line));
        c.inElse = true;
        // Without parentActive, the #else of an #if nested in an untaken part would become active.
        c.active = c.parentActive && !c.active;
      }
    } else {
      fail("unknown directive #" + d.text);
    }
  };

  auto statement = [&](std::vector<Token> tokens) {
    Statement s(std::move(tokens), file);
    const Token& head = s.peek();
    if (head.kind != TokenKind::Word)
      s.fail("a line starts with a keyword, not '" + head.text + "'");
    const std::string keyword = s.next(TokenKind::Word, "keyword").text;
    if (keyword == "DIALOG") {
      if (open) s.fail("DIALOG inside DIALOG " + std::to_string(open->id) + " (missing END?)");
      open = parseDialog(s);
      // emplace leaves an existing entry alone, so on a duplicate `it` still holds the line of the
      // first definition.
      auto [it, fresh] = dialogLines.emplace(open->id, open->line);
      if (!fresh) {
        s.fail("duplicate id: dialog " + std::to_string(open->id) + " is defined in line " +
               std::to_string(it->second) + " already");
      }
    } else if (keyword == "CONTROL") {
      if (!open) s.fail("CONTROL outside a DIALOG block");
      open->controls.push_back(parseControl(s));
    } else if (keyword == "END") {
      if (!open) s.fail("END without DIALOG");
      if (!s.atEnd()) s.fail("unexpected '" + s.peek().text + "' after END");
      script.dialogs.push_back(std::move(*open));
      // Moving from an optional leaves it engaged; without the reset the next DIALOG would be
      // refused as nested.
      open.reset();
    } else if (keyword == "POINTER") {
      if (open) s.fail("POINTER inside DIALOG " + std::to_string(open->id) + " (missing END?)");
      Pointer p;
      p.line = s.line();
      p.id = static_cast<unsigned>(s.number("pointer id", 1, kMaxUshort));
      p.source = s.next(TokenKind::String, "icon file name in quotes").text;
      if (!s.atEnd()) s.fail("unexpected '" + s.peek().text + "' after the file name");
      // Tested before the icon is loaded, so a duplicate does not cause a file to be read.
      auto [it, fresh] = pointerLines.emplace(p.id, p.line);
      if (!fresh) {
        s.fail("duplicate id: pointer " + std::to_string(p.id) + " is defined in line " +
               std::to_string(it->second) + " already");
      }
      // A SourceError already names its place, such as a line in the icon source, and passes
      // unchanged. Other exceptions are reported at the POINTER statement.
      try {
        p.icon = loadIcon(p.source);
      } catch (const SourceError&) {
        throw;
      } catch (const std::exception& e) {
        s.fail(e.what());
      }
      script.pointers.push_back(std::move(p));
    } else {
      s.fail("unknown keyword " + keyword);
    }
  };

  std::istringstream in(content);
  std::string text;
  int line = 0;
  while (std::getline(in, text)) {
    ++line;
    // Lines in untaken parts are lexed too, so a fault at token level is refused for either
    // program.
    std::vector<Token> tokens = lexLine(text, file, line);
    if (!tokens.empty() && tokens.front().kind == TokenKind::Directive) {
      if (!pending.empty()) throw SourceError(file, line, "a directive inside a continued line");
      directive(tokens);
      continue;
    }
    const bool continues = !tokens.empty() && tokens.back().kind == TokenKind::Continue;
    if (continues) tokens.pop_back();
    pending.insert(pending.end(), tokens.begin(), tokens.end());
    if (continues) continue;
    std::vector<Token> whole = std::move(pending);
    // A moved-from vector has no specified content, so it is emptied before the next statement is
    // gathered.
    pending.clear();
    // Blank lines leave nothing to parse. Statements in untaken parts are dropped here, before
    // their keywords and names are looked at.
    if (!whole.empty() && active()) statement(std::move(whole));
  }
  if (!pending.empty()) throw SourceError(file, line, "the last line ends in '\\'");
  if (!conditions.empty()) {
    // With several left open, the innermost #if is the one reported.
    throw SourceError(file, conditions.back().line, "#if without #endif");
  }
  if (open) {
    throw SourceError(file, open->line, "DIALOG " + std::to_string(open->id) + " has no END");
  }
  for (const Dialog& d : script.dialogs) {
    for (const Control& c : d.controls) {
      // An icon static names its pointer as "#id"; a missing one would show an empty box.
      if (c.styleExpr.find("SS_ICON") == std::string::npos) continue;
      // Accepts '#' and one to five digits, so std::stoul cannot overflow: "#256" looks up pointer
      // 256, and "#99999" has the right form but exceeds the highest pointer id.
      const bool named = c.text.size() > 1 && c.text.size() < 7 && c.text[0] == '#' &&
                         c.text.find_first_not_of("0123456789", 1) == std::string::npos;
      if (!named) throw SourceError(file, c.line, "an SS_ICON text is #id of a POINTER");
      if (pointerLines.count(static_cast<unsigned>(std::stoul(c.text.substr(1)))) == 0) {
        throw SourceError(file, c.line, "icon " + c.text + " names no POINTER of this script");
      }
    }
  }
  return script;
}

}  // namespace volsum::resources::rc
