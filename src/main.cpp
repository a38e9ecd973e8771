// Process entry of Codex 安装与配置助手.
#include "shell/gtk/app.hpp"

int main(int argc, char** argv) { cxa::shell::run(argc, argv); }
