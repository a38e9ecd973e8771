#pragma once

// A Codex home with years of sessions, as Codex 0.177 writes them: one
// rollout file per session under sessions/YYYY/MM/DD/, its first line the
// session_meta record carrying the base instructions (about 14 KB of escaped
// Markdown), then the first turn's records. Used by the session count's
// benchmark (and by a one-off build of an older count to compare with).

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace cxa::bench {

// Codex's base instructions as JSON string content: Markdown with quotes,
// backticks and newlines, escaped as Codex escapes them.
inline std::string base_instructions_json() {
  std::string text;
  int section = 0;
  while (text.size() < 14'000) {
    text += "## Section " + std::to_string(++section) +
            "\\n\\nYou are Codex, a coding agent. When the user asks you to \\\"fix\\\" "
            "something, read the code first: `rg --files`, then `sed -n '1,200p' file`. "
            "Keep changes small; run the tests (`make test`) before you finish.\\n"
            "- Never print secrets.\\n- Prefer `apply_patch` for edits.\\n"
            "- Paths like C:\\\\Users\\\\me or /home/me are the user's.\\n\\n";
  }
  return text;
}

inline const char* bench_provider(int i) {
  static const char* const kProviders[] = {"deepseek", "deepseek", "newapi", "openai"};
  return kProviders[i % 4];
}

// `count` sessions, newest last, about 18 a day going back from
// 2026-12-18, in `codex_home`/sessions.
inline void write_rollouts(const std::filesystem::path& codex_home, int count) {
  const std::string instructions = base_instructions_json();
  for (int i = 0; i < count; ++i) {
    const int day_index = (count - 1 - i) / 18;  // days before 2026-12-18
    const int year = 2026 - day_index / 336;
    const int month = 12 - (day_index / 28) % 12;
    const int day = 28 - day_index % 28;
    const int second = (i % 18) * 1800;
    char date[16];
    char time[16];
    char uuid[40];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", year, month, day);
    std::snprintf(time, sizeof time, "%02d-%02d-%02d", second / 3600, (second / 60) % 60, 0);
    std::snprintf(uuid, sizeof uuid, "019b%04x-%04x-7000-8000-%012x", i / 65536, i % 65536, i);
    const std::filesystem::path folder = codex_home / "sessions" / std::string(date, 4) /
                                         std::string(date + 5, 2) / std::string(date + 8, 2);
    std::filesystem::create_directories(folder);
    const std::string stamp = std::string(date) + "T" + std::string(time, 2) + ":" +
                              std::string(time + 3, 2) + ":00.000Z";
    const std::string provider = bench_provider(i);
    const std::string model = provider == "deepseek" ? "deepseek-v4-flash" : "gpt-5.5";
    std::ofstream out(folder /
                      ("rollout-" + std::string(date) + "T" + time + "-" + uuid + ".jsonl"));
    out << R"({"timestamp":")" << stamp << R"(","type":"session_meta","payload":{"id":")" << uuid
        << R"(","timestamp":")" << stamp
        << R"(","cwd":"/home/me/project","originator":"codex_exec","cli_version":"0.177.3","source":"exec","base_instructions":{"text":")"
        << instructions << R"("},"model_provider":")" << provider
        << R"(","git":{"commit_hash":"4f2a9c1","branch":"main"}}})" << '\n'
        << R"({"timestamp":")" << stamp
        << R"(","type":"response_item","payload":{"type":"message","role":"user","content":[{"type":"input_text","text":"<environment_context>\n  <cwd>/home/me/project</cwd>\n  <shell>bash</shell>\n</environment_context>"}]}})"
        << '\n'
        << R"({"timestamp":")" << stamp
        << R"(","type":"turn_context","payload":{"cwd":"/home/me/project","approval_policy":"on-request","model":")"
        << model << R"(","summary":"auto"}})" << '\n'
        << R"({"timestamp":")" << stamp
        << R"(","type":"event_msg","payload":{"type":"user_message","message":"Session )" << i
        << R"(: fix the failing build in src/main.cpp","images":[]}})" << '\n'
        << R"({"timestamp":")" << stamp
        << R"(","type":"event_msg","payload":{"type":"agent_message","message":"Done."}})" << '\n';
  }
}

}  // namespace cxa::bench
