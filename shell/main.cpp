// Forwards the process arguments to Main and returns its exit code.
int Main(int argc, char** argv);

int main(int argc, char** argv) {
    return Main(argc, argv);
}
