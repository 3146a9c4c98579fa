// Stand-in for a relaunched product: writes each of its arguments, argv[0] included, on a line
// of $STANDIN_PRODUCT_LOG and exits with 0.

#include <cstdlib>
#include <fstream>

int main(int argc, char** argv)
{
    const char* log = std::getenv("STANDIN_PRODUCT_LOG");
    if (!log)
        return 3;
    std::ofstream out(log);
    for (int i = 0; i < argc; ++i)
        out << argv[i] << "\n";
    return 0;
}
