// The private-network helper of the util tests, built into this test program as well.
#include "corvid/util/PrivateNetwork.cpp"
