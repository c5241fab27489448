namespace kovrim {}
