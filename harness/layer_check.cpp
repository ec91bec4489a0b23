// An empty program. The build links each layer of src/ whole into it with
// only the layers below that one, so that a call from a lower layer into a
// higher one fails to link.
int main() {
    return 0;
}
