// The console in a web page (the program built with Emscripten): keys from the page's keyboard,
// the screen painted as the VGA draws it onto the page's canvas, and the files the program
// finishes offered as downloads.
#pragma once

// Makes the page the console. The program's working directory becomes an empty directory of
// its own, whose finished files the page offers for download.
void StartBrowserConsole();
