// Not built yet: the command line and the choice of machine come with the machine's issue.
int main() { return 0; }
