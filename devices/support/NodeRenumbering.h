// Node renumbering of device instances: the first node words after the
// instance header are replaced by their entries in the renumbering table.
#pragma once

class Circuit;
struct DEVinstance;

int renumberTwoNodes(Circuit* circuit, DEVinstance* instance, const int* table);
int renumberThreeNodes(Circuit* circuit, DEVinstance* instance, const int* table);
int renumberFourNodes(Circuit* circuit, DEVinstance* instance, const int* table);
int renumberSevenNodes(Circuit* circuit, DEVinstance* instance, const int* table);
int renumberEightNodes(Circuit* circuit, DEVinstance* instance, const int* table);
