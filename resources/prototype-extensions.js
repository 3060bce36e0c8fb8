// Prototype extensions: evaluated in every script context after the bridge classes are
// installed and before the prelude. The runtime adds nothing to the built-in prototypes.
