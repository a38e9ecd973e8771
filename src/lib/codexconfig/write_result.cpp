/*
 * Gives WriteResult its JSON form from the fields listed here.
 */
#include "codexconfig/write_result.hpp"

#include "core/json_answer.hpp"

namespace cxa::codexconfig {

CXA_JSON_ANSWER(WriteResult, ok, message, backup, config, notice, verification, session_switch)

}  // namespace cxa::codexconfig
