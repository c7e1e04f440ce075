// Control and resource numbers of Fennix.
#pragma once

// Dialog templates
#define IDD_ABOUTBOX 100
#define IDD_FENNIX_DIALOG 102

// Strings
#define IDS_ABOUTBOX 101

// Icons and cursors
#define IDR_MAINFRAME 128
#define IDC_LINK_HAND 140

// System-menu command of the About entry
#define IDM_ABOUTBOX 0x0010
// Context-menu command that copies the list's rows
#define IDM_COPY_ROWS 0x0200

// Controls of the main dialog
#define IDC_STREAM_LIST 1000
#define IDC_LOAD 1001
#define IDC_PATH 1002
#define IDC_LINK_CONEXANT 1003
#define IDC_LINK_MICROSOFT 1005

// Standard numbers of the framework
#define IDOK 1
#define IDC_STATIC (-1)
