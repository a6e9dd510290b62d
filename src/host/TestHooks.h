#pragma once
// The hooks through which tests of the built program answer and watch what a person would see.
// They are taken from the environment once, at start:
//  - TESSVAR_MSGBOX_LOG names a file: every message box is appended there as one line
//    "caption<TAB>flags<TAB>text" (line breaks in the text as "\n") and answered without being
//    shown, with TESSVAR_MSGBOX_ANSWER (a result number) or else with its first button.
//  - TESSVAR_ERRORLIST_LOG names a file: every row of the error list is appended there as
//    "text<TAB>detail" (UTF-8, one line).
//  - TESSVAR_REPORT_AUTOCLOSE=1: an exception report is logged as usual and its dialog closes by
//    itself at once.
// Without these variables nothing is installed and the program behaves as for a person.

// Installs the hooks that the loaded environment asks for (platform/environment.h).
void InstallTestHooks();
