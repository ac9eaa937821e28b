#include "lines/LineBlockSvg.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>
#include <unordered_set>
#include <vector>

namespace sprout {

namespace {

// The shortest text that reads back as the same double.
void put(std::string& to, double value) {
  char buffer[32];
#if defined(__cpp_lib_to_chars)
  const std::to_chars_result end =
      std::to_chars(buffer, buffer + sizeof buffer, value);
  to.append(buffer, end.ptr);
#else
  // The page's C++ library has no std::to_chars of a double: the fewest
  // digits that read back, in printf's notation.
  int length = 0;
  for (int digits = 1; digits <= 17; ++digits) {
    length = std::snprintf(buffer, sizeof buffer, "%.*g", digits, value);
    if (std::strtod(buffer, nullptr) == value) break;
  }
  to.append(buffer, static_cast<std::size_t>(length));
#endif
}

void put(std::string& to, std::uint64_t value) { to += std::to_string(value); }

// A colour as SVG's rgb(r,g,b).
void put(std::string& to, const Rgb& colour) {
  to += "rgb(";
  put(to, std::uint64_t{colour.red});
  to += ',';
  put(to, std::uint64_t{colour.green});
  to += ',';
  put(to, std::uint64_t{colour.blue});
  to += ')';
}

}  // namespace

// Walks a block's parts as the turtle would at one branch depth, handing
// its lines and the blocks it holds to `Emit`. Blocks carry their
// headings already: from where a part starts only its position and
// whether the turtle is turned around count.
class BlockBody {
 public:
  struct Local {
    LinePoint at;
    bool around;
    std::size_t depth;
  };

  static std::uint32_t root(const LineBlocks& blocks) { return blocks.root_; }
  static LinePoint start(const LineBlocks& blocks) { return blocks.start_; }

  template <typename Emit>
  static void walk(const LineBlocks& blocks, std::uint32_t index, Local local,
                   Emit& emit) {
    const LineBlocks::Block& b = blocks.blocks_[index];
    std::vector<Local> saved;
    for (std::uint32_t i = 0; i < b.count; ++i) {
      const std::int32_t part = blocks.parts_[b.first + i];
      if (part == LineBlocks::kOpen) {
        saved.push_back(local);
        ++local.depth;
        continue;
      }
      if (part == LineBlocks::kClose) {
        if (!saved.empty()) {
          local = saved.back();
          saved.pop_back();
        }
        continue;
      }
      const auto sub = static_cast<std::uint32_t>(part);
      const LineBlocks::Block& s = blocks.blocks_[sub];
      const double sign = local.around ? -1 : 1;
      const LinePoint to{local.at.x + sign * s.offset.x,
                         local.at.y + sign * s.offset.y};
      if (s.line) {
        emit.line(local.at, to, local.depth);
      } else if (s.count > 0 && s.lines > 0) {
        emit.use(sub, local);
      }
      local.at = to;
      local.around = local.around != s.turnsAround;
    }
  }
};

namespace {

std::uint64_t keyOf(std::uint32_t block, std::size_t depth) {
  return std::uint64_t{block} << 8 | depth;
}

class Writer {
 public:
  // `blocks` may be null for lines given one by one (lines()).
  Writer(const LineBlocks* blocks, const LineStyle& style, std::FILE* out)
      : blocks_(blocks),
        style_(style),
        out_(out),
        onePen_(style.penIndex(LineStyle::kDeepest) == 0) {}

  // The depth a block is made for: its pens are the same from there on.
  std::size_t depthOf(std::size_t depth) const {
    return onePen_ ? 0 : std::min(depth, LineStyle::kDeepest);
  }

  // Every block drawn from `index` at `depth`, those it holds first.
  void gather(std::uint32_t index, std::size_t depth, double& elements) {
    struct Gather {
      Writer& writer;
      double& elements;
      void line(const LinePoint&, const LinePoint&, std::size_t) { ++elements; }
      void use(std::uint32_t sub, const BlockBody::Local& local) {
        ++elements;
        const std::size_t depth = writer.depthOf(local.depth);
        if (writer.made_.insert(keyOf(sub, depth)).second) {
          writer.gather(sub, depth, elements);
          writer.order_.push_back({sub, depth});
        }
      }
    } gather{*this, elements};
    BlockBody::walk(*blocks_, index, {{0, 0}, false, depth}, gather);
  }

  void body(std::uint32_t index, const BlockBody::Local& start) {
    struct Body {
      Writer& writer;
      void line(const LinePoint& from, const LinePoint& to, std::size_t depth) {
        writer.line(from, to, depth);
      }
      void use(std::uint32_t sub, const BlockBody::Local& local) {
        writer.endPath();
        std::string& text = writer.text_;
        text += "<use xlink:href=\"#";
        writer.name(sub, writer.depthOf(local.depth));
        if (local.around) {
          text += "\" transform=\"matrix(-1,0,0,-1,";
          put(text, local.at.x);
          text += ',';
          put(text, local.at.y);
          text += ")\"/>\n";
        } else {
          text += "\" x=\"";
          put(text, local.at.x);
          text += "\" y=\"";
          put(text, local.at.y);
          text += "\"/>\n";
        }
        writer.spill();
      }
    } body{*this};
    BlockBody::walk(*blocks_, index, start, body);
    endPath();
  }

  // Each segment as the blocks' lines are written, in their order.
  void lines(const std::vector<LineSegment>& segments) {
    for (const LineSegment& s : segments) line(s.from, s.to, s.depth);
    endPath();
  }

  void defs() {
    text_ += "<defs>\n";
    for (const auto& [index, depth] : order_) {
      text_ += "<g id=\"";
      name(index, depth);
      text_ += "\">\n";
      body(index, {{0, 0}, false, depth});
      text_ += "</g>\n";
      spill();
    }
    text_ += "</defs>\n";
  }

  void text(const std::string& more) { text_ += more; }
  std::string& text() { return text_; }

  // Writes what is gathered once it is long enough; all of it with `all`.
  void spill(bool all = false) {
    if (!all && text_.size() < (std::size_t{1} << 16)) return;
    if (std::fwrite(text_.data(), 1, text_.size(), out_) != text_.size()) {
      throw std::system_error(errno != 0 ? errno : EIO,
                              std::generic_category());
    }
    text_.clear();
  }

 private:
  void name(std::uint32_t index, std::size_t depth) {
    text_ += 'b';
    put(text_, std::uint64_t{index});
    if (!onePen_) {
      text_ += 'd';
      put(text_, std::uint64_t{depth});
    }
  }

  // Lines that follow each other in one pen are one path.
  void line(const LinePoint& from, const LinePoint& to, std::size_t depth) {
    const std::size_t pen = style_.penIndex(depth);
    if (open_ && pen != pen_) endPath();
    if (!open_) {
      const LineStyle::Pen p = style_.pen(pen);
      text_ += "<path stroke=\"";
      put(text_, p.colour);
      text_ += "\" stroke-width=\"";
      put(text_, p.width);
      text_ += "\" d=\"";
      pen_ = pen;
      open_ = true;
    }
    if (!started_ || from.x != tip_.x || from.y != tip_.y) {
      text_ += started_ ? " M" : "M";
      put(text_, from.x);
      text_ += ' ';
      put(text_, from.y);
    }
    text_ += " L";
    put(text_, to.x);
    text_ += ' ';
    put(text_, to.y);
    tip_ = to;
    started_ = true;
  }

  void endPath() {
    if (!open_) return;
    text_ += "\"/>\n";
    open_ = false;
    started_ = false;
    spill();
  }

  const LineBlocks* blocks_;
  const LineStyle& style_;
  std::FILE* out_;
  bool onePen_;
  std::unordered_set<std::uint64_t> made_;
  std::vector<std::pair<std::uint32_t, std::size_t>> order_;
  std::string text_;
  bool open_ = false;
  bool started_ = false;
  std::size_t pen_ = 0;
  LinePoint tip_;
};

}  // namespace

LineBlockSvg::LineBlockSvg(const LineBlocks& blocks, const LineStyle& style)
    : blocks_(blocks), style_(style) {
  Writer writer(&blocks, style, nullptr);
  writer.gather(BlockBody::root(blocks), 0, elements_);
}

namespace {

// The file up to its <defs>: its size and the background.
void head(std::string& text, const LineSize& size, const Rgb& background) {
  const auto w = static_cast<std::uint64_t>(size.width);
  const auto h = static_cast<std::uint64_t>(size.height);
  text +=
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" "
      "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"";
  put(text, w);
  text += "px\" height=\"";
  put(text, h);
  text += "px\" viewBox=\"0 0 ";
  put(text, w);
  text += ' ';
  put(text, h);
  text += "\" version=\"1.1\">\n<rect x=\"0\" y=\"0\" width=\"";
  put(text, w);
  text += "\" height=\"";
  put(text, h);
  text += "\" fill=\"";
  put(text, background);
  text += "\"/>\n";
}

// The group of the figure's lines, the plane scaled into the picture.
void openFigure(std::string& text, const LineSize& size, const LineArea& area) {
  text +=
      "<g fill=\"none\" stroke-linecap=\"round\" stroke-linejoin=\"round\" "
      "transform=\"matrix(";
  put(text, size.scale);
  text += ",0,0,";
  put(text, size.scale);
  text += ',';
  put(text, -area.left * size.scale);
  text += ',';
  put(text, -area.top * size.scale);
  text += ")\">\n";
}

constexpr const char* kTail = "</g>\n</svg>\n";

}  // namespace

void LineBlockSvg::write(std::FILE* out, const LineArea& area) const {
  const LineSize size = sizeOf(area);
  Writer writer(&blocks_, style_, out);
  double elements = 0;
  writer.gather(BlockBody::root(blocks_), 0, elements);
  head(writer.text(), size, style_.background);
  writer.defs();
  openFigure(writer.text(), size, area);
  writer.body(BlockBody::root(blocks_), {BlockBody::start(blocks_), false, 0});
  writer.text(kTail);
  writer.spill(true);
}

void writeLineSvg(std::FILE* out, const std::vector<LineSegment>& segments,
                  const LineStyle& style, const LineArea& area) {
  Writer writer(nullptr, style, out);
  const LineSize size = LineBlockSvg::sizeOf(area);
  head(writer.text(), size, style.background);
  openFigure(writer.text(), size, area);
  writer.lines(segments);
  writer.text(kTail);
  writer.spill(true);
}

}  // namespace sprout
