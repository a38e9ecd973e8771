/*
 * Fixed values that identify the application and describe its window, inline so that the files
 * including them share one definition.
 */
#pragma once

#include <string_view>

namespace cxa {

inline constexpr std::string_view kAppIdentifier = "bond.brelk.codex-installer";
inline constexpr std::string_view kProductName = "Codex 安装与配置助手";
inline constexpr std::string_view kAppVersion = "0.1.3";
inline constexpr std::string_view kAppAuthor = "Brelk";

inline constexpr std::string_view kWindowLabel = "main";
// The same text as kProductName, written out separately: changing one leaves the other.
inline constexpr std::string_view kWindowTitle = "Codex 安装与配置助手";
inline constexpr int kWindowWidth = 1080;
inline constexpr int kWindowHeight = 760;
inline constexpr int kWindowMinWidth = 860;
inline constexpr int kWindowMinHeight = 620;

}  // namespace cxa
