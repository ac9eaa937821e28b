#include "lines/LineSettings.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>

namespace sprout {

namespace {

std::string quoted(std::string_view text) {
  return "'" + std::string(text) + "'";
}

// from_chars of a double, or false. The browser's C++ library has no
// from_chars of floating point: there strtod reads the same decimal forms,
// once the text is known to hold only them (no spaces, no "+" in front, no
// hexadecimal).
bool readDouble(std::string_view text, double& value) {
#ifdef __EMSCRIPTEN__
  if (text.empty() ||
      text.find_first_not_of("0123456789.eE+-") != std::string_view::npos ||
      text[0] == '+') {
    return false;
  }
  const std::string copy(text);
  char* stop = nullptr;
  value = std::strtod(copy.c_str(), &stop);
  return stop == copy.c_str() + copy.size();
#else
  const char* const end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && stop == end;
#endif
}

// A finite decimal number; "inf" and "nan", which from_chars reads too, are
// not one.
double number(std::string_view name, std::string_view text) {
  double value = 0;
  if (text.empty() || !readDouble(text, value) || !std::isfinite(value)) {
    throw std::invalid_argument("option " + std::string(name) +
                                " needs a number, not " + quoted(text));
  }
  return value;
}

// A number in (0, highest].
double positive(std::string_view name, std::string_view text, double highest) {
  const double value = number(name, text);
  if (!(value > 0 && value <= highest)) {
    char range[64];
    std::snprintf(range, sizeof range, "more than 0 and at most %g", highest);
    throw std::invalid_argument("option " + std::string(name) + " value " +
                                quoted(text) + " is out of range (" + range +
                                ")");
  }
  return value;
}

Rgb colour(std::string_view name, std::string_view text) {
  const std::optional<Rgb> rgb = parseColour(text);
  if (!rgb) {
    throw std::invalid_argument("option " + std::string(name) +
                                " needs a colour (a name or " +
                                "#rrggbb), not " + quoted(text));
  }
  return *rgb;
}

// The letters --draw or --move names: printable bytes, none of them one of
// the turtle's commands, which keep their meaning. None at all is a choice
// too: nothing then draws, or moves.
std::string letters(std::string_view name, std::string_view text) {
  for (const char letter : text) {
    const auto byte = static_cast<unsigned char>(letter);
    if (byte <= ' ' || byte > '~' ||
        std::string_view("+-|[]").find(letter) != std::string_view::npos) {
      throw std::invalid_argument(
          "option " + std::string(name) +
          " needs letters other than blanks and the turtle's + - | [ ], not " +
          quoted(text));
    }
  }
  return std::string(text);
}

}  // namespace

bool isLineOption(std::string_view name) {
  return name == "--turtle" || name == "--angle" || name == "--step" ||
         name == "--scale" || name == "--heading" || name == "--width" ||
         name == "--stroke" || name == "--background" || name == "--thinning" ||
         name == "--draw" || name == "--move";
}

void readLineOption(std::string_view name, std::string_view value,
                    LineRequest& request) {
  if (name == "--turtle") {
    if (value != "lines" && value != "squares") {
      throw std::invalid_argument(
          "option --turtle needs lines or squares, not " + quoted(value));
    }
    request.lines = value == "lines";
    return;
  }
  if (request.lineOnly.empty()) request.lineOnly = std::string(name);
  // Steps and widths past these are no figure: they only overflow the
  // picture's size.
  constexpr double kLongest = 1e6;
  if (name == "--angle") {
    request.turtle.angle = number(name, value);
  } else if (name == "--heading") {
    request.turtle.heading = number(name, value);
  } else if (name == "--step") {
    request.turtle.step = positive(name, value, kLongest);
  } else if (name == "--scale") {
    request.turtle.scale = positive(name, value, kLongest);
  } else if (name == "--width") {
    request.style.width = positive(name, value, kLongest);
  } else if (name == "--thinning") {
    request.style.thinning = positive(name, value, 1);
  } else if (name == "--draw") {
    request.turtle.draws = letters(name, value);
  } else if (name == "--move") {
    request.turtle.moves = letters(name, value);
  } else if (name == "--background") {
    request.style.background = colour(name, value);
  } else {  // --stroke: one colour, or one per branch depth
    request.style.strokes.clear();
    std::size_t at = 0;
    while (true) {
      const std::size_t comma = value.find(',', at);
      request.style.strokes.push_back(
          colour(name, value.substr(at, comma - at)));
      if (comma == std::string_view::npos) break;
      at = comma + 1;
    }
  }
}

void readLineSetting(std::string_view name, std::string_view value,
                     std::size_t line, LineRequest& request) {
  const std::string option = "--" + std::string(name);
  std::string letters;
  if (name == "draw" || name == "move") {
    for (const char c : value) {
      if (c != ' ' && c != '\t') letters.push_back(c);
    }
    value = letters;
  }
  try {
    readLineOption(option, value, request);
  } catch (const std::invalid_argument& refused) {
    std::string message = refused.what();
    const std::string named = "option " + option;
    if (message.compare(0, named.size(), named) == 0) {
      message.replace(0, named.size(), name);
    }
    throw std::invalid_argument("line " + std::to_string(line) + ": " +
                                message);
  }
}

LineRequest moduleDrawing(
    std::string_view angle,
    const std::vector<std::pair<std::string, std::string>>& settings,
    const std::vector<std::size_t>& lines) {
  LineRequest request;
  request.lines = true;
  readLineOption("--angle", angle, request);
  for (std::size_t i = 0; i < settings.size(); ++i) {
    const auto& [key, value] = settings[i];
    if (!isLineOption("--" + key)) continue;
    if (i < lines.size()) {
      readLineSetting(key, value, lines[i], request);
    } else {
      readLineOption("--" + key, value, request);
    }
  }
  request.turtle.parameters = true;
  return request;
}

}  // namespace sprout
