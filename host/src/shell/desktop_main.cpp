// The desktop program: one window on the local server, one copy per user.
#include "shell/app.hpp"

int main(int argc, char** argv) { quenlark::run(argc, argv); }
