"""The emulated machine."""
