// No Windows branch: the check passes over it, so the tree's count stays 1.
int plainAnswer() { return 42; }
