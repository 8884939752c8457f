#include <cstdio>

int main() {
    std::fputs("orvex-recomp-launcher: the window is not built yet\n", stderr);
    return 0;
}
