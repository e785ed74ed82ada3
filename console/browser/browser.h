// The console in a web page (the program built with Emscripten): keys from the page's keyboard,
// the screen painted as the VGA draws it onto the page's canvas, and the files the program
// finishes handed to the page, which keeps them.
#pragma once

// Makes the page the console. The program's working directory becomes a directory of its own,
// holding the files the page kept from before, whose finished files the page keeps.
void StartBrowserConsole();
