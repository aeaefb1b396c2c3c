// The network tests' broker fixture, linked into these tests as well.
#include "../network/broker_helper.cpp"
