/*
 * Parses the page with gumbo and walks its tree once, checking the limits and collecting image and
 * style sheet addresses on the way. The size is checked before parsing, the structure during the
 * walk. A failed check returns at once, and the lists may then be partly filled, so refusal must
 * be read first.
 */
#include "Window/NewsScan.h"

#include <gumbo.h>
#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "Window/NewsLimits.h"

namespace {

struct OutputFree {
  void operator()(GumboOutput* output) const { gumbo_destroy_output(&kGumboDefaultOptions, output); }
};

const char* Attribute(const GumboElement& element, const char* name) {
  // The value belongs to the parsed tree and is valid only as long as the tree.
  const GumboAttribute* attribute = gumbo_get_attribute(&element.attributes, name);
  return attribute != nullptr ? attribute->value : nullptr;
}

void AddOnce(std::vector<std::string>& list, const char* value, std::size_t limit) {
  if (value == nullptr || *value == '\0' || list.size() >= limit) return;
  if (std::find(list.begin(), list.end(), value) == list.end()) list.emplace_back(value);
}

}  // namespace

NewsScan ScanNewsPage(std::string_view html) {
  NewsScan scan;
  if (html.size() > news_limits::kMaxPageBytes) {
    scan.refusal = "the page is larger than " + std::to_string(news_limits::kMaxPageBytes) + " bytes";
    return scan;
  }
  const std::unique_ptr<GumboOutput, OutputFree> output(
      gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size()));
  if (!output) {
    scan.refusal = "the page could not be parsed";
    return scan;
  }
  // Depth-first without recursion, so that the check itself cannot overflow.
  struct Pending {
    const GumboNode* node;
    int depth;
  };
  // The root counts as depth 1, so depth 200 passes and 201 is refused.
  std::vector<Pending> pending{{output->root, 1}};
  std::size_t elements = 0;
  while (!pending.empty()) {
    const Pending at = pending.back();
    pending.pop_back();
    if (at.node->type != GUMBO_NODE_ELEMENT && at.node->type != GUMBO_NODE_TEMPLATE) continue;
    if (at.depth > news_limits::kMaxDepth) {
      scan.refusal = "the page nests elements deeper than " + std::to_string(news_limits::kMaxDepth);
      return scan;
    }
    if (++elements > news_limits::kMaxElements) {
      scan.refusal = "the page has more than " + std::to_string(news_limits::kMaxElements) + " elements";
      return scan;
    }
    const GumboElement& element = at.node->v.element;
    for (const char* span : {"colspan", "rowspan"}) {
      if (const char* value = Attribute(element, span)) {
        // "100" passes and "101" is refused. The length test refuses anything over six characters,
        // whatever its value; text that is no number counts as 0 and passes.
        if (std::strtol(value, nullptr, 10) > news_limits::kMaxSpan || std::strlen(value) > 6) {
          scan.refusal = std::string("a table cell's ") + span + " is above " + std::to_string(news_limits::kMaxSpan);
          return scan;
        }
      }
    }
    if (element.tag == GUMBO_TAG_IMG) AddOnce(scan.images, Attribute(element, "src"), news_limits::kMaxImages);
    if (element.tag == GUMBO_TAG_LINK) {
      const char* rel = Attribute(element, "rel");
      if (rel != nullptr && strcasecmp(rel, "stylesheet") == 0) {
        AddOnce(scan.stylesheets, Attribute(element, "href"), news_limits::kMaxStylesheets);
      }
    }
    const GumboVector& children = element.children;
    // Pushed last to first, so the first child is popped first. This keeps document order, which
    // decides which addresses still fit within the limits.
    for (unsigned i = children.length; i > 0; --i) {
      pending.push_back({static_cast<const GumboNode*>(children.data[i - 1]), at.depth + 1});
    }
  }
  return scan;
}
