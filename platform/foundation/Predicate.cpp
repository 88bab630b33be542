/*
 * Parses a textual filter such as "name BEGINSWITH[c] 'a' AND age >= 18" into a tree and evaluates
 * it against values looked up by key path. The lexer hands tokens one at a time to a
 * recursive-descent parser, which builds nodes that are constant once linked in. Evaluation walks
 * the tree, fetches key paths through a callback and changes nothing in the tree. Syntax errors, a
 * malformed literal MATCHES pattern among them, are reported by the parse; during evaluation,
 * missing values and kinds that do not fit only decide between true and false.
 */
#include "platform/foundation/Predicate.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/utf16.h>

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <utility>
#include <variant>
#include <vector>

#include "platform/foundation/Regex.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/VersionCompare.h"

namespace platform {

namespace {

// Operators with their spelling resolved: "=" and "==" are both kEqual. evaluateComparison handles
// equality, ordering, IN and BETWEEN and leaves the rest to textTest, so a new operator with no
// case in either would evaluate to false.
enum class Op {
  kEqual,
  kNotEqual,
  kLess,
  kLessOrEqual,
  kGreater,
  kGreaterOrEqual,
  kBeginsWith,
  kEndsWith,
  kContains,
  kLike,
  kMatches,
  kIn,
  kBetween,
};

// Set by the letters in brackets after an operator: [c], [d] or [cd]. They matter for strings
// only; other kinds are compared without them.
struct Options {
  bool ignoreCase = false;
  bool ignoreDiacritics = false;
};

// One side of a comparison; `kind` says which field is in use. The elements of a {...} list may
// themselves be key paths or lists. A written NULL has its own kind so that evaluation can tell it
// from a key path that found nothing.
struct Expr {
  enum class Kind { kLiteral, kNull, kKeyPath, kAggregate } kind = Kind::kLiteral;
  Value literal;
  std::string keyPath;
  std::vector<Expr> elements;
};

}  // namespace

// The fields in use depend on `kind`: kConstant reads `constant`, kAnd and kOr both children, kNot
// only `left` (its `right` is null), and kComparison the fields from `op` down.
struct Predicate::Node {
  enum class Kind { kConstant, kAnd, kOr, kNot, kComparison } kind = Kind::kConstant;
  bool constant = false;
  std::shared_ptr<const Node> left;
  std::shared_ptr<const Node> right;
  Op op = Op::kEqual;
  Options options;
  Expr lhs;
  Expr rhs;
  std::shared_ptr<const Regex> regex;  // MATCHES with a literal pattern, compiled once
};

namespace {

using Node = Predicate::Node;
using NodePtr = std::shared_ptr<const Node>;

// ---- Text helpers ----------------------------------------------------------------------------

std::string withoutDiacritics(std::string_view text) {
  // Decomposes the text to NFD, where an accented letter becomes a base letter followed by its
  // marks, then drops the marks: "é" becomes e and U+0301, leaving "e". The result stays
  // decomposed, so it should be compared only with text that went through here too. If ICU fails,
  // the text comes back unchanged.
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* nfd = unorm2_getNFDInstance(&status);
  if (U_FAILURE(status)) return std::string(text);
  const std::u16string source = toUtf16(text);
  // Four units for each input unit cover the largest growth of NFD in UTF-16 (U+1F82 becomes
  // four); the extra 4 keep the buffer from being empty for an empty text.
  std::u16string decomposed(source.size() * 4 + 4, u'\0');
  const int32_t length =
      unorm2_normalize(nfd, source.data(), static_cast<int32_t>(source.size()), decomposed.data(),
                       static_cast<int32_t>(decomposed.size()), &status);
  if (U_FAILURE(status)) return std::string(text);
  std::u16string kept;
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    const int32_t start = i;
    U16_NEXT(decomposed.data(), i, length, c);
    // U16_NEXT has already moved i past c, so skipping a mark needs no further step.
    if (u_charType(c) == U_NON_SPACING_MARK) continue;
    kept.append(decomposed, static_cast<size_t>(start), static_cast<size_t>(i - start));
  }
  return toUtf8(kept);
}

// Both sides of a comparison must pass through here with the same options, or equal texts could
// differ.
std::string normalized(std::string_view text, const Options& options) {
  std::string result(text);
  if (options.ignoreDiacritics) result = withoutDiacritics(result);
  if (options.ignoreCase) result = foldCase(result);
  return result;
}

// LIKE works on code points so that "?" takes one whole character even where UTF-16 needs two
// units for it, as for an emoji.
std::u32string codePoints(std::string_view utf8) {
  const std::u16string units = toUtf16(utf8);
  std::u32string points;
  for (size_t i = 0; i < units.size();) {
    UChar32 c;
    U16_NEXT(units.data(), i, units.size(), c);
    points.push_back(static_cast<char32_t>(c));
  }
  return points;
}

// "*" any run of characters, "?" exactly one.
bool likeMatches(const std::u32string& text, const std::u32string& pattern) {
  // Greedy matching that can go back to the latest star. For "abbc" against "a*c": a matches, the
  // star first takes nothing, b and b each differ from c and are given to the star in turn, then c
  // matches c.
  size_t t = 0, p = 0, starP = std::u32string::npos, starT = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == text[t])) {
      ++t;
      ++p;
    } else if (p < pattern.size() && pattern[p] == U'*') {
      starP = p++;
      starT = t;
    } else if (starP != std::u32string::npos) {
      // After a mismatch the latest star takes one more character and the pattern behind it is
      // tried again. Earlier stars need no second try: they took as little as they could, which
      // leaves the later ones the most text.
      p = starP + 1;
      t = ++starT;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == U'*') ++p;
  // The text is used up, so it matches only if nothing but stars was left in the pattern.
  return p == pattern.size();
}

// ---- Comparison of values ---------------------------------------------------------------------

// -1, 0, 1, or nullopt when the two cannot be ordered (other kinds, or a missing value).
std::optional<int> order(const Value& a, const Value& b, const Options& options) {
  // Two integers are compared as integers, because doubles round beyond 2^53: 9007199254740993
  // would equal 9007199254740992.
  if (a.isNumber() && b.isNumber()) {
    if (!a.isReal() && !b.isReal()) {
      const int64_t x = *a.asInteger(), y = *b.asInteger();
      return x < y ? -1 : (x > y ? 1 : 0);
    }
    const double x = *a.asReal(), y = *b.asReal();
    // Only NaN differs from itself. Without this test it would be neither less nor greater and
    // come out as 0, that is, equal.
    if (x != x || y != y) return std::nullopt;
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  if (a.isString() && b.isString()) {
    return compareStrings(normalized(*a.stringPtr(), options), normalized(*b.stringPtr(), options));
  }
  if (a.isDate() && b.isDate()) {
    const double x = a.asDate()->secondsSince1970, y = b.asDate()->secondsSince1970;
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  // Callers test for exactly -1 and 1, so a branch added above must return no other negative or
  // positive number.
  return std::nullopt;
}

bool equal(const Value& a, const Value& b, const Options& options) {
  // The options reach strings compared directly; strings inside two arrays are compared by Value's
  // own ==, without them.
  if (a.isString() && b.isString()) return order(a, b, options) == 0;
  return a == b;
}

bool textTest(Op op, const Value& lhs, const Value& rhs, const Options& options,
              const Regex* literalRegex) {
  // On an array, CONTAINS asks for an equal element instead of a substring, so it has to come
  // before the check that both sides are strings.
  if (op == Op::kContains && lhs.isArray()) {
    for (const Value& element : *lhs.arrayPtr()) {
      if (equal(element, rhs, options)) return true;
    }
    return false;
  }
  if (!lhs.isString() || !rhs.isString()) return false;
  const std::string text = normalized(*lhs.stringPtr(), options);
  if (op == Op::kMatches) {
    if (literalRegex) return literalRegex->matches(text);
    // No compiled regex means that the pattern came from a key path. It is compiled anew for each
    // evaluation, and a malformed one gives false, as there is no way to report an error here.
    RegexOptions regexOptions;
    // The pattern loses its marks as the text did, but its case is not folded, since that would
    // turn \D into \d; the regex option ignores case instead.
    regexOptions.caseInsensitive = options.ignoreCase;
    auto regex = Regex::create(
        options.ignoreDiacritics ? withoutDiacritics(*rhs.stringPtr()) : *rhs.stringPtr(),
        regexOptions);
    return regex && regex->matches(text);
  }
  const std::string part = normalized(*rhs.stringPtr(), options);
  switch (op) {
    case Op::kBeginsWith:
      return text.starts_with(part);
    case Op::kEndsWith:
      return text.ends_with(part);
    case Op::kContains:
      return text.find(part) != std::string::npos;
    case Op::kLike:
      return likeMatches(codePoints(text), codePoints(part));
    default:
      return false;
  }
}

// ---- Tokens -----------------------------------------------------------------------------------

struct Token {
  // The default is kEnd, so a Token nobody has filled in marks the end of the input.
  enum class Kind { kEnd, kName, kString, kNumber, kSymbol } kind = Kind::kEnd;
  std::string text;  // a name as written, a string's contents, a number's digits, a symbol
};

// Cuts the input into tokens on demand. It keeps only a view, so the input must outlive it, while
// tokens own copies of their text.
class Lexer {
 public:
  explicit Lexer(std::string_view input) : input_(input) {}

  // Gives a kEnd token at the end of the input, however often it is asked, and nullopt only for an
  // error. The order of the tests matters: numbers are tried before symbols, so ".5" is one number
  // and not "." followed by 5.
  std::optional<Token> next(std::string* error) {
    while (pos_ < input_.size() && std::isspace(static_cast<unsigned char>(input_[pos_]))) ++pos_;
    Token token;
    if (pos_ >= input_.size()) return token;
    const char c = input_[pos_];
    if (c == '\'' || c == '"') return quoted(c, error);
    if (std::isdigit(static_cast<unsigned char>(c)) ||
        ((c == '-' || c == '+' || c == '.') && pos_ + 1 < input_.size() &&
         std::isdigit(static_cast<unsigned char>(input_[pos_ + 1])))) {
      return number();
    }
    // Bytes from 0x80 up count as letters, so UTF-8 names pass whole. The casts are needed because
    // the ctype functions are undefined for negative values.
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '#' ||
        static_cast<unsigned char>(c) >= 0x80) {
      if (c == '#') ++pos_;  // "#name" is a key that would otherwise be a keyword
      const size_t start = pos_;
      while (pos_ < input_.size() &&
             (std::isalnum(static_cast<unsigned char>(input_[pos_])) || input_[pos_] == '_' ||
              input_[pos_] == '$' || static_cast<unsigned char>(input_[pos_]) >= 0x80)) {
        ++pos_;
      }
      token.kind = Token::Kind::kName;
      token.text = std::string(input_.substr(start, pos_ - start));
      // The '#' stays in the text so that keywordIs cannot match it: "in" is the operator, "#in" a
      // key. nameOf takes it off later.
      if (c == '#') token.text.insert(0, "#");
      return token;
    }
    static constexpr std::string_view kTwoCharacterSymbols[] = {"==", "!=", "<>", "<=", "=<",
                                                                ">=", "=>", "&&", "||"};
    // Tried before the single characters, or "<=" would come out as "<" and "=".
    for (std::string_view symbol : kTwoCharacterSymbols) {
      if (input_.substr(pos_, 2) == symbol) {
        pos_ += 2;
        token.kind = Token::Kind::kSymbol;
        token.text = std::string(symbol);
        return token;
      }
    }
    if (std::string_view("()<>=!{},.[]").find(c) != std::string_view::npos) {
      ++pos_;
      token.kind = Token::Kind::kSymbol;
      token.text = std::string(1, c);
      return token;
    }
    if (error) *error = "unexpected character '" + std::string(1, c) + "'";
    return std::nullopt;
  }

 private:
  std::optional<Token> quoted(char quote, std::string* error) {
    Token token;
    token.kind = Token::Kind::kString;
    ++pos_;
    while (pos_ < input_.size() && input_[pos_] != quote) {
      char c = input_[pos_++];
      // The character after a backslash is consumed with it, so an escaped quote does not end the
      // text. Apart from n and t it stands for itself, so a MATCHES pattern must be written with
      // \\d to mean \d.
      if (c == '\\' && pos_ < input_.size()) {
        c = input_[pos_++];
        if (c == 'n') c = '\n';
        if (c == 't') c = '\t';
      }
      token.text.push_back(c);
    }
    if (pos_ >= input_.size()) {
      if (error) *error = "a quoted text is not closed";
      return std::nullopt;
    }
    ++pos_;
    return token;
  }

  // Must be called with pos_ on a digit, or on a sign or dot that a digit follows. It gathers
  // letters as well, so "12abc" is one token that parseNumber refuses, rather than 12 followed by
  // a key.
  Token number() {
    Token token;
    token.kind = Token::Kind::kNumber;
    const size_t start = pos_;
    if (input_[pos_] == '-' || input_[pos_] == '+') ++pos_;
    while (pos_ < input_.size() &&
           (std::isalnum(static_cast<unsigned char>(input_[pos_])) || input_[pos_] == '.')) {
      const char c = input_[pos_];
      ++pos_;
      // A sign directly after e or E belongs to the exponent, as in 1.5e-3.
      if ((c == 'e' || c == 'E') && pos_ < input_.size() &&
          (input_[pos_] == '-' || input_[pos_] == '+')) {
        ++pos_;
      }
    }
    token.text = std::string(input_.substr(start, pos_ - start));
    return token;
  }

  std::string_view input_;
  size_t pos_ = 0;
};

// Only the token is turned to capitals, so `keyword` must be given in capitals. Quoted text does
// not match, as its kind differs.
bool keywordIs(const Token& token, std::string_view keyword) {
  if (token.kind != Token::Kind::kName || token.text.size() != keyword.size()) return false;
  for (size_t i = 0; i < keyword.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(token.text[i])) != keyword[i]) return false;
  }
  return true;
}

// These words cannot start a key path: "IN = 1" is refused with "is no value", and a key of that
// name is written "#IN".
bool isReserved(const Token& token) {
  static constexpr std::string_view kReserved[] = {
      "AND",     "OR",       "NOT",        "IN",       "BETWEEN",       "LIKE",
      "MATCHES", "CONTAINS", "BEGINSWITH", "ENDSWITH", "TRUEPREDICATE", "FALSEPREDICATE",
      "TRUE",    "FALSE",    "YES",        "NO",       "NULL",          "NIL",
      "ANY",     "ALL",      "SOME",       "NONE"};
  for (std::string_view word : kReserved) {
    if (keywordIs(token, word)) return true;
  }
  return false;
}

// ---- Parser -------------------------------------------------------------------------------------

class Parser {
 public:
  Parser(std::string_view input, std::string* error) : lexer_(input), error_(error) {}

  NodePtr parseAll() {
    if (!advance()) return nullptr;
    NodePtr root = orExpression();
    if (!root) return nullptr;
    // Tokens left over are an error: "a = 1 b = 2" fails with "unexpected 'b'".
    if (current_.kind != Token::Kind::kEnd) return fail("unexpected '" + current_.text + "'");
    return root;
  }

 private:
  bool advance() {
    auto token = lexer_.next(&message_);
    if (!token) {
      failed_ = true;
      if (error_) *error_ = message_;
      return false;
    }
    current_ = std::move(*token);
    return true;
  }

  NodePtr fail(const std::string& message) {
    // Keeps the first message, the one closest to the cause. The null result lets callers write
    // `return fail(...)`.
    if (!failed_ && error_) *error_ = message;
    failed_ = true;
    return nullptr;
  }

  bool isSymbol(std::string_view symbol) const {
    return current_.kind == Token::Kind::kSymbol && current_.text == symbol;
  }

  NodePtr combine(Node::Kind kind, NodePtr left, NodePtr right) {
    auto node = std::make_shared<Node>();
    node->kind = kind;
    node->left = std::move(left);
    node->right = std::move(right);
    return node;
  }

  NodePtr orExpression() {
    NodePtr left = andExpression();
    // AND binds tighter because each operand is a whole andExpression: "a = 1 OR b = 2 AND c = 3"
    // groups as a = 1 OR (b = 2 AND c = 3). The loop groups longer chains from the left.
    while (left && (keywordIs(current_, "OR") || isSymbol("||"))) {
      if (!advance()) return nullptr;
      NodePtr right = andExpression();
      if (!right) return nullptr;
      left = combine(Node::Kind::kOr, left, right);
    }
    return left;
  }

  NodePtr andExpression() {
    NodePtr left = notExpression();
    while (left && (keywordIs(current_, "AND") || isSymbol("&&"))) {
      if (!advance()) return nullptr;
      NodePtr right = notExpression();
      if (!right) return nullptr;
      left = combine(Node::Kind::kAnd, left, right);
    }
    return left;
  }

  NodePtr notExpression() {
    if (keywordIs(current_, "NOT") || isSymbol("!")) {
      if (!advance()) return nullptr;
      // Takes a single comparison, parenthesis or further NOT, so "NOT a = 1 AND b = 2" means (NOT
      // a = 1) AND b = 2.
      NodePtr inner = notExpression();
      if (!inner) return nullptr;
      return combine(Node::Kind::kNot, inner, nullptr);
    }
    return primary();
  }

  NodePtr primary() {
    if (isSymbol("(")) {
      // A parenthesis here holds a whole predicate, not a value, so "(a) = 1" is refused at the
      // ')'.
      if (!advance()) return nullptr;
      NodePtr inner = orExpression();
      if (!inner) return nullptr;
      if (!isSymbol(")")) return fail("a ')' is missing");
      if (!advance()) return nullptr;
      return inner;
    }
    if (keywordIs(current_, "TRUEPREDICATE") || keywordIs(current_, "FALSEPREDICATE")) {
      // Keeps the default kind, kConstant.
      auto node = std::make_shared<Node>();
      node->constant = keywordIs(current_, "TRUEPREDICATE");
      if (!advance()) return nullptr;
      return node;
    }
    return comparison();
  }

  // Looks at current_ without consuming it; comparison() advances once it has an operator.
  std::optional<Op> comparisonOperator() {
    static const std::pair<std::string_view, Op> kSymbols[] = {
        {"=", Op::kEqual},          {"==", Op::kEqual},  {"!=", Op::kNotEqual},
        {"<>", Op::kNotEqual},      {"<", Op::kLess},    {"<=", Op::kLessOrEqual},
        {"=<", Op::kLessOrEqual},   {">", Op::kGreater}, {">=", Op::kGreaterOrEqual},
        {"=>", Op::kGreaterOrEqual}};
    static const std::pair<std::string_view, Op> kWords[] = {
        {"BEGINSWITH", Op::kBeginsWith}, {"ENDSWITH", Op::kEndsWith},
        {"CONTAINS", Op::kContains},     {"LIKE", Op::kLike},
        {"MATCHES", Op::kMatches},       {"IN", Op::kIn},
        {"BETWEEN", Op::kBetween}};
    if (current_.kind == Token::Kind::kSymbol) {
      for (const auto& [text, op] : kSymbols) {
        if (current_.text == text) return op;
      }
    }
    for (const auto& [text, op] : kWords) {
      if (keywordIs(current_, text)) return op;
    }
    return std::nullopt;
  }

  NodePtr comparison() {
    auto node = std::make_shared<Node>();
    node->kind = Node::Kind::kComparison;
    auto lhs = expression();
    if (!lhs) return nullptr;
    node->lhs = std::move(*lhs);
    auto op = comparisonOperator();
    if (!op) {
      return fail(current_.kind == Token::Kind::kEnd ? "a comparison is incomplete"
                                                     : "'" + current_.text + "' is no operator");
    }
    node->op = *op;
    if (!advance()) return nullptr;
    // The letters arrive as one name token, so [cd] and [dc] both work, while [c, d] fails at the
    // comma.
    if (isSymbol("[")) {
      if (!advance()) return nullptr;
      if (current_.kind != Token::Kind::kName) return fail("a modifier is missing");
      for (char c : current_.text) {
        if (c == 'c' || c == 'C') {
          node->options.ignoreCase = true;
        } else if (c == 'd' || c == 'D') {
          node->options.ignoreDiacritics = true;
        } else {
          return fail("unknown modifier '" + current_.text + "'");
        }
      }
      if (!advance()) return nullptr;
      if (!isSymbol("]")) return fail("a ']' is missing");
      if (!advance()) return nullptr;
    }
    auto rhs = expression();
    if (!rhs) return nullptr;
    node->rhs = std::move(*rhs);
    // evaluateComparison reads elements 0 and 1 without checking the count, so it is settled here.
    if (node->op == Op::kBetween &&
        (node->rhs.kind != Expr::Kind::kAggregate || node->rhs.elements.size() != 2)) {
      return fail("BETWEEN needs {low, high}");
    }
    // A literal pattern is compiled once, which also makes a malformed one fail the parse. The
    // treatment of marks and case must stay the same as in textTest, or literal patterns and those
    // from key paths would match differently.
    if (node->op == Op::kMatches && node->rhs.kind == Expr::Kind::kLiteral) {
      const std::string* pattern = node->rhs.literal.stringPtr();
      if (!pattern) return fail("MATCHES needs a text");
      RegexOptions regexOptions;
      regexOptions.caseInsensitive = node->options.ignoreCase;
      std::string message;
      auto regex =
          Regex::create(node->options.ignoreDiacritics ? withoutDiacritics(*pattern) : *pattern,
                        regexOptions, &message);
      if (!regex) return fail("MATCHES pattern: " + message);
      node->regex = std::make_shared<const Regex>(std::move(*regex));
    }
    return node;
  }

  // The branches leave current_ on the last token of the value for the shared advance() at the
  // end. keyPath() has already consumed its tokens and so returns directly.
  std::optional<Expr> expression() {
    Expr expr;
    if (current_.kind == Token::Kind::kString) {
      expr.literal = Value(current_.text);
    } else if (current_.kind == Token::Kind::kNumber) {
      auto number = parseNumber(current_.text);
      if (!number) return failExpr("'" + current_.text + "' is no number");
      expr.literal = std::move(*number);
    } else if (isSymbol("{")) {
      expr.kind = Expr::Kind::kAggregate;
      if (!advance()) return std::nullopt;
      // The closing brace may follow a comma, so {1, 2,} has two elements, and {} has none.
      while (!isSymbol("}")) {
        auto element = expression();
        if (!element) return std::nullopt;
        expr.elements.push_back(std::move(*element));
        if (isSymbol(",")) {
          if (!advance()) return std::nullopt;
        } else if (!isSymbol("}")) {
          return failExpr("a '}' is missing");
        }
      }
    } else if (keywordIs(current_, "TRUE") || keywordIs(current_, "YES")) {
      expr.literal = Value(true);
    } else if (keywordIs(current_, "FALSE") || keywordIs(current_, "NO")) {
      expr.literal = Value(false);
    } else if (keywordIs(current_, "NULL") || keywordIs(current_, "NIL")) {
      expr.kind = Expr::Kind::kNull;
    } else if (current_.kind == Token::Kind::kName && !isReserved(current_)) {
      return keyPath();
    } else {
      return failExpr(current_.kind == Token::Kind::kEnd ? "a value is missing"
                                                         : "'" + current_.text + "' is no value");
    }
    if (!advance()) return std::nullopt;
    return expr;
  }

  std::optional<Expr> keyPath() {
    Expr expr;
    expr.kind = Expr::Kind::kKeyPath;
    expr.keyPath = nameOf(current_);
    if (!advance()) return std::nullopt;
    while (isSymbol(".")) {
      if (!advance()) return std::nullopt;
      // Reserved words are allowed after a dot, where no operator can stand, so "a.in" is a key
      // path.
      if (current_.kind != Token::Kind::kName) return failExpr("a key is missing after '.'");
      expr.keyPath += "." + nameOf(current_);
      if (!advance()) return std::nullopt;
    }
    return expr;
  }

  static std::string nameOf(const Token& token) {
    return token.text.starts_with('#') ? token.text.substr(1) : token.text;
  }

  static std::optional<Value> parseNumber(const std::string& text) {
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    // from_chars accepts no '+'. Reading the first character is fine because number tokens are not
    // empty.
    if (*begin == '+') ++begin;
    int64_t integer = 0;
    auto [ptr, ec] = std::from_chars(begin, end, integer);
    // An integer must use up the whole token. Reals fall through to strtod, and so do integers too
    // large for 64 bits: 9223372036854775808 becomes a real.
    if (ec == std::errc() && ptr == end) return Value(integer);
    char* parsedEnd = nullptr;
    const std::string copy(begin, end);
    const double real = std::strtod(copy.c_str(), &parsedEnd);
    if (parsedEnd != copy.c_str() + copy.size() || copy.empty()) return std::nullopt;
    return Value(real);
  }

  std::optional<Expr> failExpr(const std::string& message) {
    fail(message);
    return std::nullopt;
  }

  Lexer lexer_;
  Token current_;
  std::string* error_;
  std::string message_;
  bool failed_ = false;
};

// ---- Evaluation ---------------------------------------------------------------------------------

Value valueOf(const Expr& expr, const Predicate::KeyPathResolver& resolve) {
  switch (expr.kind) {
    case Expr::Kind::kLiteral:
      return expr.literal;
    case Expr::Kind::kNull:
      return Value();
    case Expr::Kind::kKeyPath:
      return resolve(expr.keyPath);
    case Expr::Kind::kAggregate: {
      Value::Array elements;
      // Elements are evaluated each time, so bounds may be keys: "age BETWEEN {low, high}".
      for (const Expr& element : expr.elements) elements.push_back(valueOf(element, resolve));
      return elements;
    }
  }
  return Value();
}

bool evaluateComparison(const Node& node, const Predicate::KeyPathResolver& resolve) {
  const Value lhs = valueOf(node.lhs, resolve);
  const Value rhs = valueOf(node.rhs, resolve);
  // Looks at how the format was written, not at the values: only a literal NULL or NIL makes this
  // a test for absence.
  const bool nullTest = node.lhs.kind == Expr::Kind::kNull || node.rhs.kind == Expr::Kind::kNull;
  if (nullTest && (node.op == Op::kEqual || node.op == Op::kNotEqual)) {
    const bool bothNull = lhs.isNull() && rhs.isNull();
    return node.op == Op::kEqual ? bothNull : !bothNull;
  }
  // A missing value satisfies no other comparison, "!=" included: without a name, "name != 'x'" is
  // false, yet "NOT name = 'x'" is true. Two key paths that both find nothing are not equal
  // either.
  if (lhs.isNull() || rhs.isNull()) return false;
  const Options& options = node.options;
  switch (node.op) {
    case Op::kEqual:
      return equal(lhs, rhs, options);
    case Op::kNotEqual:
      return !equal(lhs, rhs, options);
    case Op::kLess:
      return order(lhs, rhs, options) == -1;
    case Op::kLessOrEqual: {
      const auto o = order(lhs, rhs, options);
      return o && *o <= 0;
    }
    case Op::kGreater:
      return order(lhs, rhs, options) == 1;
    case Op::kGreaterOrEqual: {
      const auto o = order(lhs, rhs, options);
      return o && *o >= 0;
    }
    case Op::kIn:
      if (const Value::Array* elements = rhs.arrayPtr()) {
        for (const Value& element : *elements) {
          if (equal(lhs, element, options)) return true;
        }
        return false;
      }
      // On a text, IN is CONTAINS with the sides swapped: "'ell' IN 'hello'" looks for "ell" in
      // "hello".
      if (rhs.isString()) return textTest(Op::kContains, rhs, lhs, options, nullptr);
      return false;
    case Op::kBetween: {
      // Both bounds are included: 5 BETWEEN {1, 5} gives 1 and 0, which is true. A bound that is
      // missing or of another kind gives nullopt, so the test is false, and bounds in reverse
      // order match nothing.
      const auto low = order(lhs, rhs[size_t{0}], options);
      const auto high = order(lhs, rhs[size_t{1}], options);
      return low && high && *low >= 0 && *high <= 0;
    }
    default:
      return textTest(node.op, lhs, rhs, options, node.regex.get());
  }
}

bool evaluateNode(const Node& node, const Predicate::KeyPathResolver& resolve) {
  switch (node.kind) {
    case Node::Kind::kConstant:
      return node.constant;
    case Node::Kind::kAnd:
      // The right side is evaluated only if the left is true, so its key paths may never be asked
      // of the resolver.
      return evaluateNode(*node.left, resolve) && evaluateNode(*node.right, resolve);
    case Node::Kind::kOr:
      return evaluateNode(*node.left, resolve) || evaluateNode(*node.right, resolve);
    case Node::Kind::kNot:
      return !evaluateNode(*node.left, resolve);
    case Node::Kind::kComparison:
      return evaluateComparison(node, resolve);
  }
  return false;
}

}  // namespace

// `error` may be null and is written only on failure. Nodes own copies of their texts, so `format`
// need not outlive the call.
std::optional<Predicate> Predicate::parse(std::string_view format, std::string* error) {
  Parser parser(format, error);
  NodePtr root = parser.parseAll();
  if (!root) return std::nullopt;
  return Predicate(std::move(root));
}

bool Predicate::evaluate(const KeyPathResolver& resolve) const {
  return evaluateNode(*root_, resolve);
}

bool Predicate::evaluate(const Value& object) const {
  // The object is captured by reference, which is enough because the resolver is used only during
  // this call.
  return evaluate([&object](std::string_view keyPath) { return valueAtKeyPath(object, keyPath); });
}

Value valueAtKeyPath(const Value& object, std::string_view keyPath) {
  // "SELF" is matched in capitals only; in any other case it is an ordinary key.
  if (keyPath == "SELF") return object;
  if (keyPath.starts_with("SELF.")) keyPath.remove_prefix(5);
  const Value* current = &object;
  while (true) {
    const size_t dot = keyPath.find('.');
    // For "a.b" the first round reads key "a" and cuts the path to "b"; the second finds no dot,
    // so substr takes the whole rest and its value is returned. A null on the way ends the walk
    // early with null. A key that contains a dot cannot be reached.
    current = &(*current)[keyPath.substr(0, dot)];
    if (current->isNull() || dot == std::string_view::npos) return *current;
    keyPath.remove_prefix(dot + 1);
  }
}

}  // namespace platform
