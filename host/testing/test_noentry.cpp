// A library without the app entry: the host must refuse it.
extern "C" int zelvori_something_else() { return 1; }
