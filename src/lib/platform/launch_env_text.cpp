/*
 * Builds the texts that the launch-environment procedures write to disk, and the proxy URL they
 * pass to their tools. The URL goes into the login command and the conf lines; the command is then
 * escaped and embedded in the property list. There is no I/O here, and the same port gives the
 * same text.
 */
#include "platform/launch_env_text.hpp"

#include "platform/launch_env.hpp"

namespace cxa::platform {

// Port 0, the default of a removal request, is accepted too; the callers build the URL before
// looking at the request and leave it unused when removing.
std::string loopback_proxy_url(std::uint16_t port) {
  return "http://127.0.0.1:" + std::to_string(port);
}

std::string xml_escape(std::string_view text) {
  // One pass gives the same text as replacing "&" first and then "<", ">",
  // '"' and "'" in turn: no replacement reintroduces a character that a later
  // one would touch, and the ampersands the entities bring are never escaped.
  std::string escaped;
  // Only a lower bound, since entities lengthen the text: "a&b" grows from 3 characters to the 7
  // of "a&amp;b".
  escaped.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += "&apos;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

// Nothing is quoted for the shell, which holds only while the names and the URL contain no spaces
// or shell metacharacters. Joining with ";" rather than "&&" lets the later variables be set even
// when one setenv fails.
std::string launch_agent_login_command(std::uint16_t port) {
  const std::string url = loopback_proxy_url(port);
  std::string command;
  for (const std::string_view name : kProxyVariableNames) {
    if (!command.empty()) command += "; ";
    command += "/bin/launchctl setenv ";
    command += name;
    command += ' ';
    command += url;
  }
  return command;
}

std::string launch_agent_plist(std::uint16_t port) {
  std::string plist;
  plist += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  plist +=
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n";
  plist += "<plist version=\"1.0\">\n";
  plist += "<dict>\n";
  plist += "  <key>Label</key>\n";
  plist += "  <string>" + std::string(kLaunchAgentLabel) + "</string>\n";
  plist += "  <key>ProgramArguments</key>\n";
  plist += "  <array>\n";
  plist += "    <string>/bin/sh</string>\n";
  plist += "    <string>-lc</string>\n";
  // The whole command must stay one array element, because sh takes only the string right after -c
  // as its script.
  plist += "    <string>" + xml_escape(launch_agent_login_command(port)) + "</string>\n";
  plist += "  </array>\n";
  // Makes launchd run the command as soon as the agent is loaded, so loading it right after
  // writing also sets the variables.
  plist += "  <key>RunAtLoad</key>\n";
  plist += "  <true/>\n";
  plist += "</dict>\n";
  plist += "</plist>\n";
  return plist;
}

std::string environment_d_conf(std::uint16_t port) {
  const std::string url = loopback_proxy_url(port);
  std::string conf = "# Codex network proxy\n";
  for (const std::string_view name : kProxyVariableNames) {
    conf += name;
    conf += '=';
    conf += url;
    conf += '\n';
  }
  return conf;
}

}  // namespace cxa::platform
