// The program's resources (scanbench.rc), shared with the C++ sources.
#pragma once

#define IDI_PROGRAM 128   // the program icon
#define IDS_ABOUTBOX 101  // the system menu's about entry
