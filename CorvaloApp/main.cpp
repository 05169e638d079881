// Corvalo: the entry point hands the arguments to the application's run.
#include "CorvaloApp/Application/ApplicationMain.hpp"

int main(int argc, char** argv) { return corvalo::runApplication(argc, argv); }
