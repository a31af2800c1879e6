// The one table from the glyph names of the frames and the application's
// views to the icon font's code points.

#include <cstring>

#include "core/preview/layout.h"

namespace larkwell::layout {

namespace {

struct GlyphEntry {
  const char* name;
  char32_t codePoint;
};

// Icon font names in the comments.
constexpr GlyphEntry kGlyphs[] = {
    {"arrow.2.squarepath", 0xF456},             // repeat
    {"arrow.up.circle", 0xF05F},                // arrow-up-bold-circle
    {"arrowshape.turn.up.right", 0xF496},       // share
    {"arrowshape.turn.up.right.fill", 0xF496},  // share
    {"bookmark", 0xF0C3},                       // bookmark-outline
    {"bookmark.fill", 0xF0C0},                  // bookmark
    {"bubble.left", 0xF182},                    // comment-outline
    {"bubble.right", 0xF365},                   // message-outline
    {"camera", 0xF100},                         // camera
    {"chart.bar", 0xF128},                      // chart-bar
    {"checkmark.circle", 0xF5E1},               // check-circle-outline
    {"chevron.right", 0xF142},                  // chevron-right
    {"clock", 0xF150},                          // clock
    {"doc", 0xF224},                            // file-outline
    {"doc.richtext", 0xF21A},                   // file-document-box
    {"doc.text", 0xF219},                       // file-document
    {"ellipsis", 0xF1D8},                       // dots-horizontal
    {"ellipsis.bubble.fill", 0xF184},           // comment-processing
    {"exclamationmark.triangle", 0xF02A},       // alert-outline
    {"film", 0xF230},                           // filmstrip
    {"globe.americas.fill", 0xF1E7},            // earth
    {"hand.raised", 0xF005},                    // account-alert
    {"hand.thumbsup", 0xF514},                  // thumb-up-outline
    {"heart", 0xF2D5},                          // heart-outline
    {"heart.fill", 0xF2D1},                     // heart
    {"link", 0xF339},                           // link-variant
    {"magnifyingglass", 0xF349},                // magnify
    {"music.note", 0xF387},                     // music-note
    {"paperplane", 0xF48A},                     // send
    {"person.2.fill", 0xF00E},                  // account-multiple
    {"photo", 0xF2E9},                          // image
    {"play.fill", 0xF40A},                      // play
    {"plus.circle.fill", 0xF417},               // plus-circle
    {"sparkles", 0xF068},                       // auto-fix
    {"tag", 0xF4FC},                            // tag-outline
    {"tray", 0xF2FB},                           // inbox
    {"xmark", 0xF156},                          // close
    {"xmark.circle", 0xF15A},                   // close-circle-outline

    // The main window, its sidebar and the tray panel.
    {"bubble.left.and.text.bubble.right", 0xF28C},         // forum
    {"calendar", 0xF0ED},                                  // calendar
    {"checkmark.circle.fill", 0xF5E0},                     // check-circle
    {"desktopcomputer", 0xF379},                           // monitor
    {"doc.text.magnifyingglass", 0xF21E},                  // file-find
    {"exclamationmark.triangle.fill", 0xF026},             // alert
    {"externaldrive.badge.exclamationmark", 0xF2CA},       // harddisk
    {"hand.raised.fill", 0xF005},                          // account-alert
    {"lightbulb", 0xF336},                                 // lightbulb-outline
    {"list.bullet.clipboard", 0xF14E},                     // clipboard-text
    {"pencil.line", 0xF3EB},                               // pencil
    {"person.2", 0xF00E},                                  // account-multiple
    {"person.crop.circle.badge.exclamationmark", 0xF005},  // account-alert
    {"square.grid.2x2", 0xF570},                           // view-grid
    {"text.quote", 0xF27E},                                // format-quote

    // The schedule, the post inspector and the composer: toolbars, post
    // actions, rows, chips and empty states.
    {"arrow.clockwise", 0xF450},                   // refresh
    {"arrow.up", 0xF05D},                          // arrow-up
    {"arrow.up.right.square", 0xF3CC},             // open-in-new
    {"calendar.badge.minus", 0xF0F4},              // calendar-remove
    {"calendar.badge.plus", 0xF0F3},               // calendar-plus
    {"checkmark", 0xF12C},                         // check
    {"chevron.left", 0xF141},                      // chevron-left
    {"crop", 0xF19E},                              // crop
    {"doc.on.doc", 0xF18F},                        // content-copy
    {"exclamationmark.bubble", 0xF17E},            // comment-alert-outline
    {"gauge.with.dots.needle.67percent", 0xF29A},  // gauge
    {"hourglass.badge.exclamationmark", 0xF51F},   // timer-sand
    {"info.circle", 0xF2FD},                       // information-outline
    {"pencil", 0xF3EB},                            // pencil
    {"plus", 0xF415},                              // plus
    {"sidebar.trailing", 0xF56D},                  // view-column
    {"square.and.pencil", 0xF3ED},                 // pencil-box-outline
    {"square.stack", 0xF328},                      // layers
    {"text.badge.xmark", 0xF187},                  // comment-remove-outline
    {"trash", 0xF1C0},                             // delete
};

}  // namespace

char32_t glyphCodePoint(const char* name) {
  for (const auto& entry : kGlyphs) {
    if (std::strcmp(entry.name, name) == 0) return entry.codePoint;
  }
  return 0xFFFD;
}

}  // namespace larkwell::layout
