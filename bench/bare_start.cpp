// The bare start and exit of a program, built with the same compiler, flags and link options
// as hopgat: the floor that hopgate_bench sets a door run against.
int main() { return 0; }
