/*
 * Parses report expressions into a tree of ExprNode values and evaluates that tree against an
 * ExpressionContext, which supplies the current row source, page and line numbers, and user
 * functions. Parser builds the tree by recursive descent and registers every aggregate node with
 * its Expression. Expression::accumulate feeds those nodes row by row, evaluate reads their
 * totals, and resetAggregates empties them again. Faults raised while parsing or evaluating leave
 * each Expression as EExpressionFault carrying the owner name and expression text, and they pass
 * through nested expressions unchanged. TemplateText splits a text with bracketed parts into
 * literals and Expressions and joins their formatted values.
 */
#include "reports/engine/expression.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "common/date_time.h"
#include "common/number_text.h"
#include "reports/engine/row_source.h"

namespace hourglide {

namespace {

// A fault already carrying its object and expression; passes outer expressions
// untouched (a user function evaluating an argument text of its own).
class EExpressionFault : public EReportError {
 public:
  using EReportError::EReportError;
};

// A fault inside one expression, before the object and text are put in front.
struct Fault {
  std::string what;
};

// Works on ASCII only, and other bytes, such as those of UTF-8 letters, stay unchanged; all
// case-insensitive matching of keywords, functions, variables and data-set names goes through it.
std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return s;
}

bool isIdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
// '#' counts as a name character, so PAGE# and LINE# read as one name, but a name can never start
// with a digit or '#'.
bool isIdentChar(char c) { return isIdentStart(c) || (c >= '0' && c <= '9') || c == '#'; }

enum class NodeKind : unsigned char {
  Const, Field, Var, Neg, Not, Binary, And, Or, If, Builtin, Aggregate, User
};
// The order of Var must match the name table in plainFieldNode, whose index is stored in
// fallbackVar and later cast to Var.
enum class Var : unsigned char { Date, Time, Page, TotalPages, Line };
enum class Bin : unsigned char { Add, Sub, Mul, Div, IntDiv, Mod, Eq, Ne, Lt, Le, Gt, Ge };
enum class Builtin : unsigned char { FormatFloat, FormatDateTime, Copy, UpperCase, LowerCase, Trim, Length };

}  // namespace

// One node type serves every kind, and the kind decides which members matter. Kids are owned by
// the node, and aggregate nodes carry running state that accumulate changes and eval only reads.
struct ExprNode {
  NodeKind kind = NodeKind::Const;
  unsigned char op = 0;  // Var, Bin, Builtin or AggregateKind
  ReportValue constant;
  std::string name;       // field, function
  std::string qualifier;  // data set of Name."Field"
  std::vector<std::unique_ptr<ExprNode>> kids;
  std::vector<std::string> argTexts;  // user functions
  // A bracketed name that is also a variable ([Date], [PAGE#]): the field when
  // the data has one of that name, else the variable (-1: no variable).
  int fallbackVar = -1;
  // Field binding, made on first use against a row source.
  mutable const RowSource* boundTo = nullptr;
  // Mutable because eval is const; the field is looked up again whenever the row source differs
  // from the last one or is null.
  mutable int fieldIndex = -1;
  // Aggregate state.
  double sum = 0;
  long long count = 0;
  ReportValue extreme;

  ReportValue eval(ExpressionContext& ctx) const;
  void accumulate(ExpressionContext& ctx);
  // After reset, Sum, Count and Avg give 0, and Min and Max give a null value.
  void reset() {
    sum = 0;
    count = 0;
    extreme = {};
  }
};

namespace {

// A field name written plainly (letters, digits, _, and blanks when it was in
// brackets), or Set."Field".
std::unique_ptr<ExprNode> plainFieldNode(const std::string& inner, bool bracketed) {
    // Only blanks are trimmed; an empty or all-blank text gives nullptr, so the parser reports it.
    size_t b = inner.find_first_not_of(' '), e = inner.find_last_not_of(' ');
    if (b == std::string::npos) return nullptr;
    std::string t = inner.substr(b, e - b + 1);
    auto n = std::make_unique<ExprNode>();
  n->kind = NodeKind::Field;
    const size_t dot = t.find(".\"");
    // Set."Field" needs a closing quote and a name of at least one character: A."B" (size 5, dot
    // at 1) passes, A."" does not. The name may hold anything but a quote.
    if (dot != std::string::npos && t.back() == '"' && t.size() > dot + 3) {
      n->qualifier = t.substr(0, dot);
      n->name = t.substr(dot + 2, t.size() - dot - 3);
      if (n->name.find('"') != std::string::npos) return nullptr;
      for (char c : n->qualifier)
        if (!isIdentChar(c)) return nullptr;
      return n;
    }
    // Blanks inside a name are allowed only in brackets, so [Hours Worked] is a field. TRUE and
    // FALSE are left to the parser so they become Bool constants, and the five variable names stay
    // fields that fall back to the variable.
    if (!isIdentStart(t[0])) return nullptr;
    for (char c : t)
      if (!isIdentChar(c) && !(c == ' ' && bracketed)) return nullptr;
    const std::string u = upper(t);
    if (u == "TRUE" || u == "FALSE") return nullptr;
    const char* vars[] = {"DATE", "TIME", "PAGE#", "TOTALPAGES", "LINE#"};
    for (int v = 0; v < 5; ++v)
      if (u == vars[v]) n->fallbackVar = v;
    n->name = t;
    return n;
  }


// Recursive descent with one method per level, from loosest to tightest: or, and, not, a single
// comparison, + and -, * / div mod, unary signs, then primaries. Binary levels associate to the
// left. p_ is the cursor in s_, and base_ is its offset within the outermost text, used only for
// error positions.
class Parser {
 public:
  Parser(const std::string& src, size_t offset, std::vector<ExprNode*>& aggregates, bool inAggregate)
      : s_(src), base_(offset), aggregates_(aggregates), inAggregate_(inAggregate) {}

  // The whole text must be consumed: "1 2" fails with unexpected '2' at 3.
  std::unique_ptr<ExprNode> parseAll() {
    auto n = parseOr();
    skip();
    if (p_ < s_.size()) fail("unexpected '" + std::string(1, s_[p_]) + "'");
    return n;
  }

 private:
  // Positions are one-based and counted in the outermost text, so a fault inside a bracket still
  // points at the right character.
  [[noreturn]] void fail(const std::string& what) const {
    throw Fault{what + " at " + std::to_string(base_ + p_ + 1)};
  }
  void skip() {
    while (p_ < s_.size() && (s_[p_] == ' ' || s_[p_] == '\t' || s_[p_] == '\r' || s_[p_] == '\n')) ++p_;
  }
  // A keyword (and, or, not, div, mod) at the cursor, as a whole word.
  bool keyword(const char* kw) {
    skip();
    const size_t n = std::strlen(kw);
    if (p_ + n > s_.size()) return false;
    // Case-insensitive through | 0x20, which lowercases ASCII letters, so kw must be lowercase.
    // The next character must not continue a name, so "order" is not read as or.
    for (size_t i = 0; i < n; ++i)
      if ((s_[p_ + i] | 0x20) != kw[i]) return false;
    if (p_ + n < s_.size() && isIdentChar(s_[p_ + n])) return false;
    p_ += n;
    return true;
  }
  // Exact, case-sensitive match after blanks, so callers must try longer tokens first.
  bool take(const char* tok) {
    skip();
    const size_t n = std::strlen(tok);
    if (s_.compare(p_, n, tok) != 0) return false;
    p_ += n;
    return true;
  }
  static std::unique_ptr<ExprNode> node(NodeKind k, unsigned char op = 0) {
    auto n = std::make_unique<ExprNode>();
    n->kind = k;
    n->op = op;
    return n;
  }
  std::unique_ptr<ExprNode> binary(NodeKind k, unsigned char op, std::unique_ptr<ExprNode> a,
                                   std::unique_ptr<ExprNode> b) {
    auto n = node(k, op);
    n->kids.push_back(std::move(a));
    n->kids.push_back(std::move(b));
    return n;
  }

  std::unique_ptr<ExprNode> parseOr() {
    auto left = parseAnd();
    while (keyword("or")) left = binary(NodeKind::Or, 0, std::move(left), parseAnd());
    return left;
  }
  std::unique_ptr<ExprNode> parseAnd() {
    auto left = parseNot();
    while (keyword("and")) left = binary(NodeKind::And, 0, std::move(left), parseNot());
    return left;
  }
  // not binds looser than comparisons, so "not a = b" means not (a = b).
  std::unique_ptr<ExprNode> parseNot() {
    if (keyword("not")) {
      auto n = node(NodeKind::Not);
      n->kids.push_back(parseNot());
      return n;
    }
    return parseCompare();
  }
  std::unique_ptr<ExprNode> parseCompare() {
    auto left = parseAdd();
    // Two-character operators come first, or "<=" would take "<" and then fail at "=". Only one
    // comparison is taken, so in "a < b < c" parseAll fails at the second "<".
    static const std::pair<const char*, Bin> ops[] = {{"<>", Bin::Ne}, {"<=", Bin::Le}, {">=", Bin::Ge},
                                                      {"=", Bin::Eq},  {"<", Bin::Lt},  {">", Bin::Gt}};
    for (const auto& [tok, op] : ops)
      if (take(tok)) return binary(NodeKind::Binary, (unsigned char)op, std::move(left), parseAdd());
    return left;
  }
  std::unique_ptr<ExprNode> parseAdd() {
    auto left = parseMul();
    for (;;) {
      if (take("+")) left = binary(NodeKind::Binary, (unsigned char)Bin::Add, std::move(left), parseMul());
      else if (take("-")) left = binary(NodeKind::Binary, (unsigned char)Bin::Sub, std::move(left), parseMul());
      else return left;
    }
  }
  std::unique_ptr<ExprNode> parseMul() {
    auto left = parseUnary();
    for (;;) {
      Bin op;
      if (take("*")) op = Bin::Mul;
      else if (take("/")) op = Bin::Div;
      else if (keyword("div")) op = Bin::IntDiv;
      else if (keyword("mod")) op = Bin::Mod;
      else return left;
      left = binary(NodeKind::Binary, (unsigned char)op, std::move(left), parseUnary());
    }
  }
  // Unary signs bind tighter than *, so "-2 * 3" is (-2) * 3; a plus sign is dropped.
  std::unique_ptr<ExprNode> parseUnary() {
    if (take("-")) {
      auto n = node(NodeKind::Neg);
      n->kids.push_back(parseUnary());
      return n;
    }
    if (take("+")) return parseUnary();
    return parsePrimary();
  }

  std::unique_ptr<ExprNode> parsePrimary() {
    skip();
    if (p_ >= s_.size()) fail("unexpected end");
    const char c = s_[p_];
    // A leading dot starts a number only when a digit follows it, as in .5.
    if ((c >= '0' && c <= '9') || (c == '.' && p_ + 1 < s_.size() && isdigit((unsigned char)s_[p_ + 1])))
      return parseNumber();
    if (c == '\'') {
      auto n = node(NodeKind::Const);
      n->constant = ReportValue::Text(readQuoted('\''));
      return n;
    }
    if (c == '#') return parseDate();
    if (c == '[') return parseBracket();
    if (c == '(') {
      ++p_;
      auto n = parseOr();
      if (!take(")")) fail("missing ')'");
      return n;
    }
    if (isIdentStart(c)) return parseName();
    fail("unexpected '" + std::string(1, c) + "'");
  }

  // Scans digits and dots greedily, plus an optional exponent, then requires from_chars to use
  // exactly that span; "1.2.3" or "1e" fails as a bad number, reported at its first character.
  std::unique_ptr<ExprNode> parseNumber() {
    const size_t start = p_;
    while (p_ < s_.size() && (isdigit((unsigned char)s_[p_]) || s_[p_] == '.')) ++p_;
    if (p_ < s_.size() && (s_[p_] == 'e' || s_[p_] == 'E')) {
      ++p_;
      if (p_ < s_.size() && (s_[p_] == '+' || s_[p_] == '-')) ++p_;
      while (p_ < s_.size() && isdigit((unsigned char)s_[p_])) ++p_;
    }
    double v = 0;
    auto r = std::from_chars(s_.data() + start, s_.data() + p_, v);
    if (r.ec != std::errc() || r.ptr != s_.data() + p_) {
      p_ = start;
      fail("bad number");
    }
    auto n = node(NodeKind::Const);
    n->constant = ReportValue::Number(v);
    return n;
  }

  // A text between quote characters, the quote doubled inside.
  std::string readQuoted(char q) {
    const size_t start = p_;
    ++p_;
    std::string out;
    for (;;) {
      // An unterminated text is reported at the opening quote, since p_ goes back to start.
      if (p_ >= s_.size()) {
        p_ = start;
        fail("unterminated text");
      }
      if (s_[p_] == q) {
        if (p_ + 1 < s_.size() && s_[p_ + 1] == q) {
          out += q;
          p_ += 2;
          continue;
        }
        ++p_;
        return out;
      }
      out += s_[p_++];
    }
  }

  std::unique_ptr<ExprNode> parseDate() {
    const size_t start = p_;
    const size_t end = s_.find('#', p_ + 1);
    TDateTime d = 0;
    // The text between the two # signs must parse as an ISO date and time; otherwise the fault
    // points at the opening #.
    if (end == std::string::npos || !TryParseIsoDateTime(s_.substr(p_ + 1, end - p_ - 1), d)) fail("bad date");
    (void)start;
    p_ = end + 1;
    auto n = node(NodeKind::Const);
    n->constant = ReportValue::Date(d);
    return n;
  }

  // [Name], [Set."Name"] or [any expression].
  std::unique_ptr<ExprNode> parseBracket() {
    const size_t open = p_;
    // Scans to the matching ']', counting nested brackets and jumping over quoted texts, so in
    // [Copy('a]b', 1, 1)] the bracket inside the quotes does not close it; the first '[' sets
    // depth to 1.
    int depth = 0;
    size_t i = p_;
    for (; i < s_.size(); ++i) {
      const char c = s_[i];
      if (c == '\'' || c == '"') {
        const size_t close = s_.find(c, i + 1);
        if (close == std::string::npos) break;
        i = close;
      } else if (c == '[') {
        ++depth;
      } else if (c == ']' && --depth == 0) {
        break;
      }
    }
    if (i >= s_.size()) fail("missing ']'");
    const std::string inner = s_.substr(open + 1, i - open - 1);
    p_ = i + 1;
    // A plain or qualified name becomes a field directly. Anything else goes to a sub-parser that
    // shares the aggregate list and nesting flag and offsets its positions to the bracket content.
    if (auto f = plainFieldNode(inner, true)) return f;
    Parser sub(inner, base_ + open + 1, aggregates_, inAggregate_);
    return sub.parseAll();
  }

  // A name followed by '(' is a call, and one followed by ." is a qualified field. Otherwise
  // variables and TRUE/FALSE are matched ignoring case, and every other name is a field.
  std::unique_ptr<ExprNode> parseName() {
    const size_t start = p_;
    while (p_ < s_.size() && isIdentChar(s_[p_])) ++p_;
    const std::string name = s_.substr(start, p_ - start);
    const std::string u = upper(name);
    skip();
    if (p_ < s_.size() && s_[p_] == '(') return parseCall(name, u, start);
    if (p_ + 1 < s_.size() && s_[p_] == '.' && s_[p_ + 1] == '"') {
      ++p_;
      auto n = node(NodeKind::Field);
      n->qualifier = name;
      n->name = readQuoted('"');
      return n;
    }
    static const std::pair<const char*, Var> vars[] = {{"DATE", Var::Date},
                                                       {"TIME", Var::Time},
                                                       {"PAGE#", Var::Page},
                                                       {"TOTALPAGES", Var::TotalPages},
                                                       {"LINE#", Var::Line}};
    for (const auto& [vn, v] : vars)
      if (u == vn) return node(NodeKind::Var, (unsigned char)v);
    if (u == "TRUE" || u == "FALSE") {
      auto n = node(NodeKind::Const);
      n->constant = ReportValue::Bool(u == "TRUE");
      return n;
    }
    auto n = node(NodeKind::Field);
    n->name = name;
    return n;
  }

  // Lookup order is aggregates, IF, the argument-less DATE and TIME, the built-ins, and finally a
  // user function of up to three arguments. inAggregate_ is set while the arguments are parsed, so
  // SUM(SUM(x)) fails at the inner name, and it is restored afterwards. Each argument's source
  // text is kept, with trailing blanks removed, for user functions.
  std::unique_ptr<ExprNode> parseCall(const std::string& name, const std::string& u, size_t start) {
    static const std::pair<const char*, AggregateKind> aggs[] = {{"SUM", AggregateKind::Sum},
                                                                 {"COUNT", AggregateKind::Count},
                                                                 {"AVG", AggregateKind::Avg},
                                                                 {"MIN", AggregateKind::Min},
                                                                 {"MAX", AggregateKind::Max}};
    struct B {
      const char* name;
      Builtin op;
      int arity;
    };
    static const B builtins[] = {{"FORMATFLOAT", Builtin::FormatFloat, 2},
                                 {"FORMATDATETIME", Builtin::FormatDateTime, 2},
                                 {"COPY", Builtin::Copy, 3},
                                 {"UPPERCASE", Builtin::UpperCase, 1},
                                 {"LOWERCASE", Builtin::LowerCase, 1},
                                 {"TRIM", Builtin::Trim, 1},
                                 {"LENGTH", Builtin::Length, 1}};
    const bool isAggregate = std::any_of(std::begin(aggs), std::end(aggs), [&](auto& a) { return u == a.first; });
    if (isAggregate && inAggregate_) {
      p_ = start;
      fail("aggregate inside an aggregate");
    }
    ++p_;  // '('
    std::vector<std::unique_ptr<ExprNode>> args;
    std::vector<std::string> texts;
    const bool saved = inAggregate_;
    inAggregate_ = inAggregate_ || isAggregate;
    skip();
    if (!take(")")) {
      for (;;) {
        skip();
        const size_t a = p_;
        args.push_back(parseOr());
        std::string t = s_.substr(a, p_ - a);
        while (!t.empty() && t.back() == ' ') t.pop_back();
        texts.push_back(t);
        if (take(")")) break;
        if (!take(",")) fail("expected ',' or ')'");
      }
    }
    inAggregate_ = saved;
    // Arity faults point back at the function name: TRIM(a, b) gives "TRIM expects 1 argument".
    auto arity = [&](size_t lo, size_t hi) {
      if (args.size() < lo || args.size() > hi) {
        p_ = start;
        fail(name + " expects " + (lo == hi ? std::to_string(lo) : std::to_string(lo) + " to " + std::to_string(hi)) +
             " argument" + (hi == 1 ? "" : "s"));
      }
    };
    for (const auto& [an, kind] : aggs) {
      if (u != an) continue;
      // COUNT takes zero or one argument; the other aggregates take exactly one.
      arity(kind == AggregateKind::Count ? 0 : 1, 1);
      auto n = node(NodeKind::Aggregate, (unsigned char)kind);
      n->kids = std::move(args);
      // The raw pointer stays valid after the node is moved into the tree, since moving a
      // unique_ptr leaves the node where it is.
      aggregates_.push_back(n.get());
      return n;
    }
    if (u == "IF") {
      arity(3, 3);
      auto n = node(NodeKind::If);
      n->kids = std::move(args);
      return n;
    }
    if (u == "DATE" || u == "TIME") {
      arity(0, 0);
      return node(NodeKind::Var, (unsigned char)(u == "DATE" ? Var::Date : Var::Time));
    }
    for (const B& b : builtins) {
      if (u != b.name) continue;
      arity(b.arity, b.arity);
      auto n = node(NodeKind::Builtin, (unsigned char)b.op);
      n->kids = std::move(args);
      return n;
    }
    if (args.size() > 3) {
      p_ = start;
      fail(name + ": at most three arguments");
    }
    auto n = node(NodeKind::User);
    n->name = name;
    n->kids = std::move(args);
    n->argTexts = std::move(texts);
    return n;
  }

  // Held by reference, so the text must outlive the parser; parseBracket keeps inner alive while
  // its sub-parser runs.
  const std::string& s_;
  size_t base_;
  size_t p_ = 0;
  std::vector<ExprNode*>& aggregates_;
  bool inAggregate_;
};

// Turns conversion errors into a Fault so they get the expression prefix.
double num(const ReportValue& v) {
  try {
    return v.asNumber();
  } catch (const EReportError& e) {
    throw Fault{e.what()};
  }
}

ReportValue arith(Bin op, const ReportValue& a, const ReportValue& b) {
  using K = ReportValue::Kind;
  switch (op) {
    // Any text operand makes + a concatenation ('a' + 1 is text); otherwise any date keeps the sum
    // a date. A date minus a non-date stays a date, while two dates give a plain number.
    case Bin::Add:
      if (a.kind == K::Text || b.kind == K::Text) return ReportValue::Text(a.asText() + b.asText());
      if (a.kind == K::Date || b.kind == K::Date) return ReportValue::Date(num(a) + num(b));
      return ReportValue::Number(num(a) + num(b));
    case Bin::Sub:
      if (a.kind == K::Date && b.kind != K::Date) return ReportValue::Date(num(a) - num(b));
      return ReportValue::Number(num(a) - num(b));
    case Bin::Mul: return ReportValue::Number(num(a) * num(b));
    case Bin::Div: {
      const double d = num(b);
      if (d == 0) throw Fault{"division by zero"};
      return ReportValue::Number(num(a) / d);
    }
    case Bin::IntDiv:
    case Bin::Mod: {
      // Both operands are truncated toward zero first, then C++ integer rules apply: 7.9 div 2 is
      // 3, and -7 mod 2 is -1.
      const long long x = (long long)std::trunc(num(a)), y = (long long)std::trunc(num(b));
      if (y == 0) throw Fault{"division by zero"};
      return ReportValue::Number(double(op == Bin::IntDiv ? x / y : x % y));
    }
    default: break;
  }
  int c;
  try {
    c = compareValues(a, b);
  } catch (const EReportError& e) {
    throw Fault{e.what()};
  }
  switch (op) {
    case Bin::Eq: return ReportValue::Bool(c == 0);
    case Bin::Ne: return ReportValue::Bool(c != 0);
    case Bin::Lt: return ReportValue::Bool(c < 0);
    case Bin::Le: return ReportValue::Bool(c <= 0);
    case Bin::Gt: return ReportValue::Bool(c > 0);
    default: return ReportValue::Bool(c >= 0);
  }
}

std::string upperText(std::string s) { return upper(std::move(s)); }
std::string lowerText(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return s;
}

// DATE is today's date and TIME the current time of day, both as Date values; the page and line
// numbers come from the context.
ReportValue variable(Var v, const ExpressionContext& ctx) {
  switch (v) {
    case Var::Date: return ReportValue::Date(hourglide::Date());
    case Var::Time: return ReportValue::Date(TimeOf(Now()));
    case Var::Page: return ReportValue::Number(ctx.page);
    case Var::TotalPages: return ReportValue::Number(ctx.totalPages);
    case Var::Line: return ReportValue::Number(ctx.line);
  }
  return {};
}

}  // namespace

ReportValue ExprNode::eval(ExpressionContext& ctx) const {
  switch (kind) {
    case NodeKind::Const: return constant;
    case NodeKind::Field: {
      // A qualifier must match the context's data set name, ignoring case, but only when both are
      // non-empty. Without a matching field, a name with a fallback variable evaluates that
      // variable, so [Date] gives today when the rows have no Date column.
      if (boundTo != ctx.rows || !ctx.rows) {
        if (!qualifier.empty() && !ctx.dataSetName.empty() && upper(qualifier) != upper(ctx.dataSetName))
          throw Fault{"unknown data set '" + qualifier + "'"};
        fieldIndex = ctx.rows ? ctx.rows->fieldIndex(name) : -1;
        if (fieldIndex < 0 && fallbackVar < 0)
          throw Fault{ctx.rows ? "unknown field '" + name + "'" : "no data for field '" + name + "'"};
        boundTo = ctx.rows;
      }
      if (fieldIndex < 0) return variable(Var(fallbackVar), ctx);
      return ctx.rows->value(fieldIndex);
    }
    case NodeKind::Var: return variable(Var(op), ctx);
    case NodeKind::Neg: {
      const ReportValue v = kids[0]->eval(ctx);
      return v.kind == ReportValue::Kind::Date ? ReportValue::Date(-v.number) : ReportValue::Number(-num(v));
    }
    case NodeKind::Not: return ReportValue::Bool(!kids[0]->eval(ctx).asBool());
    // And and Or short-circuit, so the right side, and any fault in it, is skipped when the left
    // side decides; If likewise evaluates only the chosen branch.
    case NodeKind::And: return ReportValue::Bool(kids[0]->eval(ctx).asBool() && kids[1]->eval(ctx).asBool());
    case NodeKind::Or: return ReportValue::Bool(kids[0]->eval(ctx).asBool() || kids[1]->eval(ctx).asBool());
    case NodeKind::Binary: return arith(Bin(op), kids[0]->eval(ctx), kids[1]->eval(ctx));
    case NodeKind::If: return kids[0]->eval(ctx).asBool() ? kids[1]->eval(ctx) : kids[2]->eval(ctx);
    case NodeKind::Builtin: {
      switch (Builtin(op)) {
        case Builtin::FormatFloat:
          return ReportValue::Text(FormatFloat(kids[0]->eval(ctx).asText(), num(kids[1]->eval(ctx))));
        case Builtin::FormatDateTime:
          return ReportValue::Text(FormatDateTime(kids[0]->eval(ctx).asText(), num(kids[1]->eval(ctx))));
        case Builtin::Copy: {
          // One-based start; out-of-range parts give what is there.
          const std::string s = kids[0]->eval(ctx).asText();
          // Start and count are truncated to whole numbers. Copy('abcdef', 0, 3) starts at 1 and
          // gives abc, Copy('abc', 2, 10) gives bc through substr's clamping, and a start past the
          // end gives empty text.
          long long from = (long long)num(kids[1]->eval(ctx)), count = (long long)num(kids[2]->eval(ctx));
          if (from < 1) from = 1;
          if (count <= 0 || from > (long long)s.size()) return ReportValue::Text({});
          return ReportValue::Text(s.substr(size_t(from - 1), size_t(count)));
        }
        case Builtin::UpperCase: return ReportValue::Text(upperText(kids[0]->eval(ctx).asText()));
        case Builtin::LowerCase: return ReportValue::Text(lowerText(kids[0]->eval(ctx).asText()));
        case Builtin::Trim: {
          const std::string s = kids[0]->eval(ctx).asText();
          const size_t b = s.find_first_not_of(" \t\r\n");
          if (b == std::string::npos) return ReportValue::Text({});
          return ReportValue::Text(s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1));
        }
        // Counts bytes of the text, not characters.
        case Builtin::Length: return ReportValue::Number(double(kids[0]->eval(ctx).asText().size()));
      }
      return {};
    }
    case NodeKind::Aggregate:
      // Returns what accumulate gathered; nothing is read from rows here.
      switch (AggregateKind(op)) {
        case AggregateKind::Sum: return ReportValue::Number(sum);
        case AggregateKind::Count: return ReportValue::Number(double(count));
        case AggregateKind::Avg: return ReportValue::Number(count ? sum / double(count) : 0);
        case AggregateKind::Min:
        case AggregateKind::Max: return extreme;
      }
      return {};
    case NodeKind::User: {
      ReportValue result;
      // The evaluator given to the function evaluates a text equal to one of this call's argument
      // texts through the already parsed argument; any other text is parsed anew as its own
      // Expression.
      if (ctx.userFunction) {
        const ReportEvaluator evaluate = [&](const std::string& text) -> ReportValue {
          for (size_t i = 0; i < argTexts.size(); ++i)
            if (argTexts[i] == text) return kids[i]->eval(ctx);
          Expression e(text, "argument of " + name);
          return e.evaluate(ctx);
        };
        try {
          ctx.userFunction(name, argTexts, evaluate, result);
        } catch (const EExpressionFault&) {
          throw;
        } catch (const Fault&) {
          throw;
        } catch (const std::exception& e) {
          throw Fault{name + ": " + e.what()};
        }
      }
      // A missing callback, or one that leaves result null, reads as an unknown function, so a
      // user function must return a non-null value.
      if (result.isNull()) throw Fault{"unknown function '" + name + "'"};
      return result;
    }
  }
  return {};
}

void ExprNode::accumulate(ExpressionContext& ctx) {
  // COUNT() without an argument counts every call. With an argument, rows whose value is null are
  // skipped by every aggregate, so COUNT(x) counts the non-null values of x.
  if (kids.empty()) {
    ++count;
    return;
  }
  const ReportValue v = kids[0]->eval(ctx);
  if (v.isNull()) return;
  ++count;
  switch (AggregateKind(op)) {
    case AggregateKind::Sum:
    case AggregateKind::Avg: sum += num(v); break;
    case AggregateKind::Min:
      if (extreme.isNull() || compareValues(v, extreme) < 0) extreme = v;
      break;
    case AggregateKind::Max:
      if (extreme.isNull() || compareValues(v, extreme) > 0) extreme = v;
      break;
    case AggregateKind::Count: break;
  }
}

Expression::Expression(const std::string& text, const std::string& owner) : text_(text), owner_(owner) {
  try {
    // A plain name is a field (or, failing that, a variable): "[Date]" in a
    // text is the Date column, not today.
    root_ = plainFieldNode(text_, false);
    if (!root_) {
      Parser parser(text_, 0, aggregates_, false);
      root_ = parser.parseAll();
    }
  } catch (const Fault& f) {
    throw EExpressionFault(owner_ + ": error in expression \"" + text_ + "\": " + f.what);
  }
}

Expression::~Expression() = default;
Expression::Expression(Expression&&) noexcept = default;
Expression& Expression::operator=(Expression&&) noexcept = default;

// EExpressionFault is caught before EReportError, which it derives from, so a fault from a nested
// expression keeps its own prefix instead of gaining a second one.
ReportValue Expression::evaluate(ExpressionContext& ctx) const {
  try {
    return root_->eval(ctx);
  } catch (const Fault& f) {
    throw EExpressionFault(owner_ + ": error in expression \"" + text_ + "\": " + f.what);
  } catch (const EExpressionFault&) {
    throw;
  } catch (const EReportError& e) {
    throw EExpressionFault(owner_ + ": error in expression \"" + text_ + "\": " + e.what());
  }
}

namespace {
bool treeUses(const ExprNode& n, NodeKind k, unsigned char op) {
  if (n.kind == k && n.op == op) return true;
  for (const auto& kid : n.kids)
    if (treeUses(*kid, k, op)) return true;
  return false;
}
bool usesFallback(const ExprNode& n, int var) {
  if (n.kind == NodeKind::Field && n.fallbackVar == var) return true;
  for (const auto& kid : n.kids)
    if (usesFallback(*kid, var)) return true;
  return false;
}
}  // namespace

// A field that may fall back to TOTALPAGES counts too, since whether the data has such a column is
// known only once the field is bound.
bool Expression::usesTotalPages() const {
  return treeUses(*root_, NodeKind::Var, (unsigned char)Var::TotalPages) || usesFallback(*root_, int(Var::TotalPages));
}
bool Expression::hasAggregates() const { return !aggregates_.empty(); }

// Each call adds the current row to every aggregate of this expression, in parse order; faults are
// wrapped as in evaluate.
void Expression::accumulate(ExpressionContext& ctx) {
  try {
    for (ExprNode* a : aggregates_) a->accumulate(ctx);
  } catch (const Fault& f) {
    throw EExpressionFault(owner_ + ": error in expression \"" + text_ + "\": " + f.what);
  } catch (const EExpressionFault&) {
    throw;
  } catch (const EReportError& e) {
    throw EExpressionFault(owner_ + ": error in expression \"" + text_ + "\": " + e.what());
  }
}

void Expression::resetAggregates() {
  for (ExprNode* a : aggregates_) a->reset();
}

// Quotes are skipped only inside brackets, so an apostrophe in literal text does not hide a later
// bracket. "Total: [SUM(Hours)] h" gives the literal "Total: ", the expression SUM(Hours) and the
// literal " h". An unmatched '[' is an error at its one-based position.
TemplateText::TemplateText(const std::string& text, const std::string& owner) {
  size_t i = 0;
  std::string literal;
  while (i < text.size()) {
    if (text[i] != '[') {
      literal += text[i++];
      continue;
    }
    int depth = 0;
    size_t j = i;
    for (; j < text.size(); ++j) {
      const char c = text[j];
      if ((c == '\'' || c == '"') && depth > 0) {
        const size_t close = text.find(c, j + 1);
        if (close == std::string::npos) break;
        j = close;
      } else if (c == '[') {
        ++depth;
      } else if (c == ']' && --depth == 0) {
        break;
      }
    }
    if (j >= text.size())
      throw EExpressionFault(owner + ": error in text \"" + text + "\": missing ']' at " + std::to_string(i + 1));
    if (!literal.empty()) parts_.push_back({std::move(literal), nullptr});
    literal.clear();
    // The bracket content becomes its own Expression, so a plain name inside it is read as a field
    // first.
    parts_.push_back({{}, std::make_unique<Expression>(text.substr(i + 1, j - i - 1), owner)});
    i = j + 1;
  }
  if (!literal.empty()) parts_.push_back({std::move(literal), nullptr});
}

std::string TemplateText::evaluate(ExpressionContext& ctx, const std::string& displayFormat) const {
  // A text without brackets comes back unformatted; an empty text has no parts and gives empty
  // text.
  if (parts_.size() == 1 && !parts_[0].expr) return parts_[0].literal;
  std::string out;
  for (const Part& p : parts_) {
    if (p.expr) out += p.expr->evaluate(ctx).format(displayFormat);
    else out += p.literal;
  }
  return out;
}

// Gives the typed, unformatted value only when the whole text is one expression; otherwise gives a
// null value.
ReportValue TemplateText::singleValue(ExpressionContext& ctx) const {
  return isSingleExpression() ? parts_[0].expr->evaluate(ctx) : ReportValue();
}

// Non-owning pointers, valid while this TemplateText lives, for callers that accumulate or reset
// aggregates.
std::vector<Expression*> TemplateText::expressions() {
  std::vector<Expression*> out;
  for (Part& p : parts_)
    if (p.expr) out.push_back(p.expr.get());
  return out;
}

}  // namespace hourglide
