#include "panel_stylesheet.hpp"

#include <format>

#include "color.hpp"

namespace teskpick {
namespace {

constexpr int kPanelRadius = 8;
constexpr int kRowRadius = 6;
constexpr int kRowPaddingY = 8;
constexpr int kRowPaddingX = 12;
constexpr int kPreviewFontSize = 14;
constexpr int kSmallFontSize = 12;
constexpr int kTightPadding = 4;
constexpr int kSearchPaddingX = 16;

constexpr float kPanelAlpha = 0.8f;
constexpr float kSelectedRowAlpha = 0.85f;

}  // namespace

std::string panel_stylesheet(const tesk::Palette& palette) {
  // Rules follow one another without separators; {4} and {5} each serve two paddings.
  return std::format(
      "window {{ background-color: transparent; }}"
      ".clip-panel {{background-color: {0};color: {1};border-radius: {2}px;"
      "box-shadow: 0 8px 32px rgba(0,0,0,0.6);}}"
      ".clip-row {{background-color: transparent;border-radius: {3}px;padding: {4}px {5}px;"
      "color: {1};}}"
      ".clip-row:hover {{background-color: {6};color: {7};}}"
      ".clip-row:selected {{background-color: {6};color: {7};}}"
      ".clip-text-preview {{font-size: {8}px;}}"
      ".clip-meta {{font-size: {9}px;opacity: 0.6;}}"
      ".clip-thumbnail {{min-width: {17}px;min-height: {17}px;max-width: {17}px;max-height: "
      "{17}px;}}"
      ".chips-row {{padding: {10}px {4}px;}}"
      ".chip {{background-color: {11};color: {12};border: none;background-image: none;"
      "box-shadow: none;outline: none;border-radius: 999px;padding: {10}px {5}px;"
      "font-size: {9}px;}}"
      ".chip:hover {{background-color: {11};background-image: none;box-shadow: none;}}"
      ".chip.active {{background-color: {13};color: {14};background-image: none;"
      "box-shadow: none;}}"
      ".chip.active:hover {{background-color: {13};background-image: none;box-shadow: none;}}"
      "searchentry {{background-color: {15};color: {7};caret-color: {13};border: none;"
      "outline: none;box-shadow: none;padding: {5}px {16}px;border-radius: {2}px {2}px 0 0;}}"
      "listbox {{background-color: transparent;padding: {10}px;}}"
      "row {{ padding: 0; }}"
      "row:selected {{ background-color: transparent; }}"
      "row:hover {{ background-color: transparent; }}",
      tesk::rgba(palette.bg, kPanelAlpha), tesk::on_color(palette.bg), kPanelRadius, kRowRadius,
      kRowPaddingY, kRowPaddingX, tesk::rgba(palette.surface, kSelectedRowAlpha),
      tesk::on_color(palette.surface), kPreviewFontSize, kSmallFontSize, kTightPadding,
      palette.overlay, tesk::on_color(palette.overlay), palette.accent,
      tesk::on_color(palette.accent), palette.surface, kSearchPaddingX, kThumbnailBox);
}

std::string current_panel_stylesheet() { return panel_stylesheet(tesk::load_palette()); }

}  // namespace teskpick
